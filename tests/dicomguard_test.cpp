// The DICOM guard holds for the GDCM version it was written against
// (readers/dicom/PyxDicomLengths.h): another installed version fails
// here, so that an upgrade brings a review of the guard rather than
// passing silently.

#include <string>

#include <gtest/gtest.h>

#ifdef ORVANE_HAVE_DICOM_READER

#include <gdcmVersion.h>

#include "DarezoZid/readers/dicom/PyxDicomLengths.h"

TEST(DicomGuard, InstalledGdcmIsTheVersionTheGuardWasWrittenFor)
{
  EXPECT_EQ(std::string(gdcm::Version::GetVersion()), PyxDicomLengths::WRITTEN_FOR_GDCM)
    << "the installed GDCM is not the version the DICOM guard was written for: try its "
       "cases (tests/data/fuzz/dicom_*, the DICOM reader tests, the DICOM fuzzer) on this "
       "GDCM, adapt the checks, and name this version in PyxDicomLengths::WRITTEN_FOR_GDCM";
}

#endif
