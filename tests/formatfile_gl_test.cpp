// The Colin27 head read from NIfTI draws the picture the VOL file draws.

#include <string>

#include <gtest/gtest.h>

#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRender.h>

#include "GLTestFixture.h"
#include "VolFileWriter.h"

using orvane_test::sharedFile;

#ifdef ORVANE_HAVE_NIFTI_READER

namespace {

// Draws a volume file and compares two pictures byte for byte, one from the VOL file of a head and
// one from its NIfTI file. renderFile builds the same camera, material, colour map and renderer
// around either path, so a difference in the pixels points to what was read. The head must also
// light enough pixels, as two blank pictures would be equal too.
class FormatFileRender : public orvane_test::GLTest {
protected:
  FormatFileRender(void) : GLTest(96, 96) {}

  orvane_test::Image renderFile(const std::string & path)
  {
    SoSeparator * root = new SoSeparator;
    root->ref();
    root->addChild(orvane_test::makeOrthoCamera(-1, 1, -1, 1));
    root->addChild(orvane_test::makeWhiteMaterial());
    SoVolumeData * data = new SoVolumeData;
    data->fileName = path.c_str();
    root->addChild(data);
    SoTransferFunction * transfer = new SoTransferFunction;
    transfer->predefColorMap = SoTransferFunction::TEMPERATURE;
    root->addChild(transfer);
    root->addChild(new SoVolumeRender);
    const orvane_test::Image image = this->render(root);
    root->unref();
    return image;
  }
};

} // namespace

TEST_F(FormatFileRender, NiftiColin27DrawsTheVolPicture)
{
  const orvane_test::Image vol = this->renderFile(sharedFile("colin27_t1_181x217x181_u8.vol"));
  const orvane_test::Image nifti = this->renderFile(sharedFile("formats/nifti/ch2.nii.gz"));
  // Not a blank picture, and the same one.
  size_t lit = 0;
  for (size_t i = 0; i < vol.pixels.size(); i += 4) {
    lit += (vol.pixels[i] | vol.pixels[i + 1] | vol.pixels[i + 2]) != 0;
  }
  // A 96 x 96 view has 9216 pixels of four bytes, so more than 1152 must be lit.
  EXPECT_GT(lit, vol.pixels.size() / 4 / 8) << "the head should cover a good part of the view";
  EXPECT_TRUE(vol.pixels == nifti.pixels);
}

#endif
