#ifndef ORVANE_PYXRESOURCEMANAGER_H
#define ORVANE_PYXRESOURCEMANAGER_H

/* Orvane: volume rendering for Coin. */

#include <unordered_map>
#include <vector>

#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

// The OpenGL objects the library made in one context. Users enter their
// per-context data under a key of their own (usually their address),
// optionally with a clean-up function that the manager calls, with the
// context current, when the context is destroyed. Texture names can be
// handed over for deletion the next time the context is current.
class PyxResourceManager {
public:
  typedef void CleanupFunc(void * closure, uint32_t contextid);

  // The manager of the context, created on first use.
  static PyxResourceManager * getInstance(uint32_t contextid);
  // The manager of the context, or NULL when it has none.
  static PyxResourceManager * find(uint32_t contextid);

  uint32_t getContextId(void) const { return this->ctxid; }

  void set(const void * key, void * value,
           CleanupFunc * cleanup = NULL, void * closure = NULL);
  SbBool get(const void * key, void *& value) const;
  void remove(const void * key);
  // How many entries the context holds, for checks that it stays bounded.
  size_t getNumEntries(void) const { return this->resources.size(); }

  void scheduleTextureDeletion(uint32_t texid);

private:
  struct CleanupEntry {
    const void * key;
    CleanupFunc * func;
    void * closure;
  };

  explicit PyxResourceManager(uint32_t contextid);
  ~PyxResourceManager();
  PyxResourceManager(const PyxResourceManager &);
  PyxResourceManager & operator=(const PyxResourceManager &);

  void runCleanups(void);
  void deletePendingTextures(uint32_t contextid);

  static void delayedDeletionCB(void * closure, uint32_t contextid);
  static void contextDestructionCB(uint32_t contextid, void * userdata);

  uint32_t ctxid;
  std::unordered_map<const void *, void *> resources;
  std::vector<CleanupEntry> cleanups;
  std::vector<uint32_t> pendingtextures;
};

#endif /* !ORVANE_PYXRESOURCEMANAGER_H */
