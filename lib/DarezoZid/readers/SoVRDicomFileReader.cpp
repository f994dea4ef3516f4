#include <DarezoZid/readers/SoVRDicomFileReader.h>

#include <Inventor/errors/SoDebugError.h>

namespace {
const char * const SOURCE = "SoVRDicomFileReader::setUserData";
}

SoVRDicomFileReader::SoVRDicomFileReader(void) {}
SoVRDicomFileReader::~SoVRDicomFileReader() {}
const char * SoVRDicomFileReader::errorSource(void) const { return SOURCE; }
SbBool SoVRDicomFileReader::readsFolders(void) const { return TRUE; }
SbBool SoVRDicomFileReader::readFile(const char * path) { SoDebugError::post(SOURCE, "todo"); return FALSE; }
