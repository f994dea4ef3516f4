/*
 * Renders a loaded scene offscreen and writes it as a PNG. writeHeadlessImage() loads the scene,
 * draws it with render(), turns the float pixels into bytes with finish() and, for the MPR layout,
 * adds slices through renderSlice(). finish() reads the context's float buffer, so it has to
 * follow render() before a slice is drawn over that buffer. Each drawing replaces the posts kept
 * from the one before, so callers show them in between.
 */
#include "HeadlessRenderer.h"

#include <Inventor/C/glue/gl.h>
#include <Inventor/SbColor.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/misc/SoHeadlessRenderer.h>

#include "FramedView.h"
#include "MprGrid.h"
#include "OrientationMarks.h"
#include "PngWriter.h"
#include "SliceView.h"
#include "ViewOverlays.h"

namespace orvane_tools {

HeadlessRenderer::HeadlessRenderer(const Options & options, LoadedScene & scene)
  : options(options), scene(scene)
{
  this->context.reset(
    new SoHeadlessRenderer(SbViewportRegion(short(options.width), short(options.height))));
  if (!this->context->isValid()) {
    this->error = std::string("cannot create an OpenGL context: ") +
      this->context->getError().getString();
    return;
  }
  // Drawn into float colour: the look finishes the pixels.
  this->context->setFloatBuffer(TRUE);
  // cc_glglue_instance() queries the current context, so this has to come before the look chooses
  // its textures.
  this->context->makeCurrent();
  const uint32_t cachecontext = this->context->getCacheContext();
  if (scene.look) scene.look->chooseTextures(cc_glglue_instance(int(cachecontext)));
  this->view.reset(new FramedView(options, scene));
  // Marks and overlays are painted from the tool's own camera. A scene with its own camera gets
  // neither, and finishDrawn() relies on that when it uses getCamera() unchecked.
  if (options.orientation && this->view->getCamera()) {
    this->marks = OrientationMarks::forOption(scene, options.height);
  }
  if ((options.legend || options.annotate) && this->view->getCamera()) {
    this->overlays.reset(new ViewOverlays(scene, options));
  }
}

HeadlessRenderer::~HeadlessRenderer()
{
  // What holds GL resources goes first, with the context current, and the context last. The scene
  // is released even when there is no valid context.
  if (this->context->isValid()) this->context->makeCurrent();
  this->overlays.reset();
  this->view.reset();
  this->scene.release();
  this->context.reset();
}

uint32_t
HeadlessRenderer::getCacheContext(void) const
{
  return this->context->getCacheContext();
}

bool
HeadlessRenderer::render(int frame, int frames, std::string & error)
{
  this->lastframe = frame;
  this->lastframes = frames;
  // Aimed first, as the look takes its view direction and view volume from the result. With a
  // scene's own camera the direction stays (0, 0, -1) and no view volume is set.
  this->view->aim(frame, frames);
  SbColor clear(this->options.background);
  if (this->scene.look) {
    this->scene.look->prepareView(this->view->getViewDirection());
    if (const SoCamera * camera = this->view->getCamera()) {
      const float aspect = float(this->options.width) / float(this->options.height);
      this->scene.look->setViewVolume(camera->getViewVolume(aspect), this->options.width,
                                      this->options.height);
    }
    clear = this->scene.look->clearColour(this->options.background);
  }
  this->context->setBackgroundColor(clear);
  return this->drawFrame(this->view->getRoot(), error);
}

bool
HeadlessRenderer::renderSlice(SliceView & slice, std::vector<uint8_t> & image, std::string & error)
{
  this->context->makeCurrent();
  if (!slice.areTexturesChosen()) slice.chooseTextures(cc_glglue_instance(int(this->getCacheContext())));
  this->context->setBackgroundColor(slice.prepare(this->options.width, this->options.height));
  if (!this->drawFrame(slice.getRoot(), error)) return false;
  const float * drawn = this->context->getFloatBuffer();
  // Four floats a pixel: an image of 512 x 256 copies 524288 of them.
  this->drawn.assign(drawn, drawn + size_t(this->options.width) * size_t(this->options.height) * 4);
  slice.finish(this->drawn, this->options.width, this->options.height, image);
  return true;
}

bool
HeadlessRenderer::drawFrame(SoNode * root, std::string & error)
{
  Messages::beginWatch();
  const bool drawn = this->context->render(root);
  this->posts = Messages::endWatch();
  if (!drawn) {
    error = std::string("cannot render: ") + this->context->getError().getString();
    return false;
  }
  // A frame that was drawn still fails if a volume ran out of memory. That post moves from the
  // kept ones into error, so showing both does not tell it twice.
  return !Messages::takeOutOfMemory(this->posts, error);
}

bool
HeadlessRenderer::finish(std::vector<uint8_t> & image, std::string & error)
{
  this->finishDrawn(image);
  // A ray-cast sum learns its scale from a first image: drawn again.
  if (!this->scene.look || !this->scene.look->againForScale()) return true;
  const bool drawn = this->render(this->lastframe, this->lastframes, error);
  // The second render() has replaced the posts, so they are shown here; those of the first drawing
  // must be shown before finish() is called.
  Messages::show(this->posts);
  if (drawn) this->finishDrawn(image);
  return drawn;
}

void
HeadlessRenderer::finishDrawn(std::vector<uint8_t> & image)
{
  const float * drawn = this->context->getFloatBuffer();
  this->drawn.assign(drawn, drawn + size_t(this->options.width) * size_t(this->options.height) * 4);
  this->scene.finishImage(this->options.background, this->drawn, image);
  // Painted on the finished bytes, so the look does not alter them; the overlays come last and
  // cover the marks where they meet.
  if (this->marks) {
    this->marks->paint(image, this->options.width, this->options.height,
                       this->view->getCamera()->orientation.getValue(),
                       this->options.ortho || this->options.oblique);
  }
  if (this->overlays) {
    this->overlays->paint(image, this->options.width, this->options.height,
                          *this->view->getCamera());
  }
}

namespace {

// The 3D view and, with --layout mpr on a volume the tool built, the
// slices in their cells of the grid.
bool
draw_mpr_grid(const Options & options, LoadedScene & scene, HeadlessRenderer & renderer,
              const std::vector<uint8_t> & volume, std::vector<uint8_t> & grid, std::string & error)
{
  const int width = options.width, height = options.height;
  // Two by two cells of RGBA bytes: cells of 512 x 512 make 1024 x 1024 pixels, or 4194304 bytes.
  // Cells without a slice stay transparent black.
  grid.assign(size_t(4) * size_t(width) * size_t(height) * 4, 0);
  MprGrid::place(volume, width, height, MprGrid::VIEW_ROW, MprGrid::VIEW_COLUMN, grid);
  if (!scene.look || !scene.data) return true;   // a scene file: the slices are empty
  int axes[MprGrid::PLANE_COUNT];
  MprGrid::planeAxes(scene.placement, axes);
  uint8_t colours[3][3];
  MprGrid::axisColours(axes, colours);
  const SbVec3s & dims = scene.dimensions;
  // Halves round down: 5 voxels give index 2, and so do 4. The three planes share this voxel, so
  // their crosshairs mark the same point.
  const SbVec3s middle(short(dims[0] / 2), short(dims[1] / 2), short(dims[2] / 2));
  std::vector<uint8_t> image;
  for (int plane = 0; plane < MprGrid::PLANE_COUNT; plane++) {
    // Freed while the context, the last one made current, still is.
    SliceView slice(options, scene, axes[plane], middle[axes[plane]]);
    slice.setCrosshair(middle, colours);
    const bool drawn = renderer.renderSlice(slice, image, error);
    Messages::show(renderer.getPosts());
    if (!drawn) return false;
    int row = 0, column = 0;
    MprGrid::cellOf(MprGrid::Plane(plane), row, column);
    MprGrid::place(image, width, height, row, column, grid);
  }
  return true;
}

} // namespace

bool
writeHeadlessImage(Options & options, const std::string & file, std::string & error, bool * badoption)
{
  LoadedScene scene;
  if (!loadScene(options, scene, error)) {
    if (badoption) *badoption = scene.badoption;
    return false;
  }
  // Declared after the scene so that it is destroyed first: its destructor releases the scene
  // while the context exists.
  HeadlessRenderer renderer(options, scene);
  if (!renderer.isValid()) {
    error = renderer.getError();
    return false;
  }
  std::vector<uint8_t> image;
  const bool drawn = renderer.render(0, 1, error);
  Messages::show(renderer.getPosts());
  if (!drawn || !renderer.finish(image, error)) return false;
  int width = options.width, height = options.height;
  if (options.mpr) {
    std::vector<uint8_t> grid;
    if (!draw_mpr_grid(options, scene, renderer, image, grid, error)) return false;
    image.swap(grid);
    width *= 2;
    height *= 2;
  }
  if (writePng(file, width, height, image, error)) return true;
  error = "cannot write '" + file + "': " + error;
  return false;
}

} // namespace orvane_tools
