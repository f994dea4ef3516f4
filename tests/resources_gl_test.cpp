// Per-context OpenGL resources on real contexts: the resource manager's
// clean-up at context destruction, delayed texture deletion and the GL
// texture cache.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/misc/SoContextHandler.h>
#include <Inventor/nodes/SoSeparator.h>

#include "DarezoZid/caches/PyxGLTextureCache.h"
#include "DarezoZid/misc/PyxResourceManager.h"
#include "GLTestFixture.h"

using namespace orvane_test;

namespace {

GLuint
makeTexture(void)
{
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id); // a name becomes a texture when bound
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

// A texture of the context, held by a cache registered with its manager.
PyxGLTextureCache *
makeCache(orvane::HeadlessGLContext & context, GLuint & texid)
{
  EXPECT_TRUE(context.makeCurrent());
  SoGLRenderAction * action = context.getRenderAction();
  PyxGLTextureCache * cache = new PyxGLTextureCache(action->getState());
  cache->ref();
  texid = makeTexture();
  cache->setGLTexId(action, texid);
  return cache;
}

// A clean-up function that records its call and what it saw of the
// context's textures at that moment.
struct Probe {
  std::string name;
  std::vector<std::string> * calls;
  std::vector<GLuint> textures;
  std::vector<bool> alive;
  PyxResourceManager * managerduringcleanup;
  uint32_t contextid;

  static void cleanup(void * closure, uint32_t contextid)
  {
    Probe * probe = static_cast<Probe *>(closure);
    probe->calls->push_back(probe->name);
    probe->contextid = contextid;
    for (GLuint id : probe->textures) probe->alive.push_back(glIsTexture(id) == GL_TRUE);
    probe->managerduringcleanup = PyxResourceManager::getInstance(contextid);
  }
};

Probe
makeProbe(const std::string & name, std::vector<std::string> & calls,
          std::vector<GLuint> textures = std::vector<GLuint>())
{
  return Probe{ name, &calls, textures, std::vector<bool>(), NULL, 0 };
}

void
renderEmptyScene(orvane::HeadlessGLContext & context)
{
  SoSeparator * root = new SoSeparator;
  root->ref();
  context.render(root);
  root->unref();
}

} // namespace

class Resources : public GLTest {};

TEST_F(Resources, DestroyingOneContextRunsItsCleanupsLastFirstAndSparesTheOther)
{
  auto dying = std::make_unique<orvane::HeadlessGLContext>(16, 16);
  ASSERT_TRUE(dying->isValid()) << dying->getError();
  const uint32_t dyingid = dying->getCacheContext();
  PyxResourceManager * manager = PyxResourceManager::getInstance(dyingid);

  // Registration order: first, cache 1, second, cache 2. Clean-up runs
  // cache 2, second, cache 1, first, each with the context current.
  std::vector<std::string> calls;
  GLuint tex1 = 0, tex2 = 0;
  Probe first = makeProbe("first", calls);
  manager->set(&first, NULL, Probe::cleanup, &first);
  PyxGLTextureCache * cache1 = makeCache(*dying, tex1);
  Probe second = makeProbe("second", calls);
  manager->set(&second, NULL, Probe::cleanup, &second);
  PyxGLTextureCache * cache2 = makeCache(*dying, tex2);
  first.textures = second.textures = { tex1, tex2 };

  GLuint kepttex = 0;
  PyxGLTextureCache * kept = makeCache(this->context(), kepttex);

  dying.reset();

  EXPECT_EQ(calls, (std::vector<std::string>{ "second", "first" }));
  EXPECT_EQ(second.alive, (std::vector<bool>{ true, false }));
  EXPECT_EQ(first.alive, (std::vector<bool>{ false, false }));
  EXPECT_EQ(first.contextid, dyingid);
  EXPECT_EQ(first.managerduringcleanup, manager) << "a new manager was made during clean-up";
  EXPECT_EQ(PyxResourceManager::find(dyingid), nullptr);
  EXPECT_TRUE(cache1->isDead());
  EXPECT_TRUE(cache2->isDead());

  // Destroying dead caches schedules nothing and makes no manager.
  cache1->unref();
  cache2->unref();
  EXPECT_EQ(PyxResourceManager::find(dyingid), nullptr);

  // The other context and its texture are untouched.
  ASSERT_TRUE(this->context().makeCurrent());
  EXPECT_FALSE(kept->isDead());
  EXPECT_EQ(kept->getGLTexId(), kepttex);
  EXPECT_TRUE(glIsTexture(kepttex));
  renderEmptyScene(this->context());
  EXPECT_TRUE(glIsTexture(kepttex));
  kept->unref();
  EXPECT_TRUE(glErrors().empty());
}

TEST_F(Resources, CacheDestroyedWhileContextLivesIsDeletedWhenContextIsNextCurrent)
{
  GLuint tex1 = 0, tex2 = 0;
  PyxGLTextureCache * cache1 = makeCache(this->context(), tex1);
  PyxGLTextureCache * cache2 = makeCache(this->context(), tex2);
  renderEmptyScene(this->context());

  cache1->unref();
  cache2->unref();
  EXPECT_TRUE(glIsTexture(tex1)) << "deleted at once, not when the context is next current";
  EXPECT_TRUE(glIsTexture(tex2));

  renderEmptyScene(this->context());
  EXPECT_FALSE(glIsTexture(tex1));
  EXPECT_FALSE(glIsTexture(tex2));

  // The cache's clean-up entry went with it: destroying the context now
  // calls nothing that refers to the caches (ASan would see it).
  EXPECT_TRUE(glErrors().empty());
}

TEST_F(Resources, PendingTexturesAreDeletedWhenTheContextIsDestroyedWithoutAnotherRender)
{
  // The ordinary shutdown: the scene lets go of its textures, then the
  // context goes without rendering again. Coin fires the pending
  // deletion callback after the manager is gone; it must find nothing.
  const uint32_t id = this->context().getCacheContext();
  GLuint tex = 0;
  PyxGLTextureCache * cache = makeCache(this->context(), tex);
  cache->unref();
  ASSERT_TRUE(glIsTexture(tex));

  SoContextHandler::destructingContext(id);
  EXPECT_FALSE(glIsTexture(tex));
  EXPECT_EQ(PyxResourceManager::find(id), nullptr);
  // The fixture's context destructor reports the same context again.
}

TEST_F(Resources, CleanupThatRemovesItsOwnEntryIsNotRemovedAgain)
{
  auto dying = std::make_unique<orvane::HeadlessGLContext>(16, 16);
  ASSERT_TRUE(dying->isValid()) << dying->getError();
  PyxResourceManager * manager = PyxResourceManager::getInstance(dying->getCacheContext());

  struct SelfRemoving {
    int calls = 0;
    static void cleanup(void * closure, uint32_t contextid)
    {
      SelfRemoving * self = static_cast<SelfRemoving *>(closure);
      self->calls++;
      PyxResourceManager::getInstance(contextid)->remove(self);
    }
  } selfremoving;
  std::vector<std::string> calls;
  Probe before = makeProbe("before", calls);
  manager->set(&before, NULL, Probe::cleanup, &before);
  manager->set(&selfremoving, NULL, SelfRemoving::cleanup, &selfremoving);
  int plainvalue = 7;
  manager->set(&plainvalue, &plainvalue); // no clean-up function

  dying.reset(); // a second removal of the key would assert here

  EXPECT_EQ(selfremoving.calls, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{ "before" }));
}

TEST_F(Resources, ManagerKeepsValuesAndRemoveDropsTheCleanup)
{
  PyxResourceManager * manager =
    PyxResourceManager::getInstance(this->context().getCacheContext());
  EXPECT_EQ(manager, PyxResourceManager::getInstance(this->context().getCacheContext()));
  EXPECT_EQ(manager->getContextId(), this->context().getCacheContext());

  std::vector<std::string> calls;
  Probe removed = makeProbe("removed", calls);
  Probe stays = makeProbe("stays", calls);
  int value = 3;
  manager->set(&removed, &value, Probe::cleanup, &removed);
  manager->set(&stays, NULL, Probe::cleanup, &stays);

  void * found = NULL;
  ASSERT_TRUE(manager->get(&removed, found));
  EXPECT_EQ(found, &value);
  manager->remove(&removed);
  EXPECT_FALSE(manager->get(&removed, found));

  this->ctx.reset();
  EXPECT_EQ(calls, (std::vector<std::string>{ "stays" }));
}
