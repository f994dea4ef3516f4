// PyxCLUT: the process-wide cache of tables.
//
// Tables for transfer functions come from one cache keyed by the
// transfer function's node id and the alpha policy, so that all pages,
// sub-cubes and slices drawing with one transfer function state share
// one table. The cache keeps only the tables of each node's latest node
// id: every edit of a node renews its id, and the tables of the earlier
// id lose the cache's reference (holders keep theirs). A destroyed node's
// tables lose it at once (forgetTransferFunction()), so the cache holds
// no more than the live nodes' tables. Tables are keyed by node id, never
// by address: a new node at a dead one's address gets its own.

#include "DarezoZid/misc/PyxCLUT.h"

#include <algorithm>
#include <cassert>
#include <unordered_map>

#include <Inventor/errors/SoDebugError.h>

#include <DarezoZid/elements/SoTransferFunctionElement.h>
#include <DarezoZid/nodes/SoTransferFunction.h>

#include "DarezoZid/misc/PyxGIMPGradient.h"
#include "DarezoZid/misc/PyxGlobalRenderLock.h"
#include "DarezoZid/misc/PyxUtil.h"

namespace {

struct CacheEntry {
  const PyxCLUT * tables[3]; // by AlphaUse
};

typedef std::unordered_map<SbUniqueId, CacheEntry> TableCache;
typedef std::unordered_map<const SoNode *, SbUniqueId> LatestIds;

// Node id -> tables, and node -> the id its tables are cached under.
// Made on first use, kept until the process ends.
TableCache * table_cache = NULL;
LatestIds * latest_ids = NULL;

void
drop_cached_tables(SbUniqueId nodeid)
{
  TableCache::iterator it = table_cache->find(nodeid);
  if (it == table_cache->end()) return;
  for (const PyxCLUT * table : it->second.tables) {
    if (table) table->unref();
  }
  table_cache->erase(it);
}

// The node was edited since its tables were cached: the earlier id will
// never be asked for again.
void
forget_earlier_id(const SoNode * node, SbUniqueId nodeid)
{
  LatestIds::iterator latest = latest_ids->find(node);
  if (latest != latest_ids->end()) {
    if (latest->second != nodeid) drop_cached_tables(latest->second);
    latest->second = nodeid;
  }
  else {
    latest_ids->emplace(node, nodeid);
  }
}

PyxCLUT::AlphaUse
checked_alpha_use(int alphause)
{
  if (alphause >= PyxCLUT::ALPHA_AS_IS && alphause <= PyxCLUT::ALPHA_BINARY) {
    return PyxCLUT::AlphaUse(alphause);
  }
  static SbBool warned_alpha_use = FALSE;
  PyxUtil::postWarningOnce(warned_alpha_use, "PyxCLUT::getCLUT",
                           "unknown alpha use %d -- using ALPHA_AS_IS", alphause);
  return PyxCLUT::ALPHA_AS_IS;
}

unsigned int
floats_per_entry(int colormaptype)
{
  switch (colormaptype) {
  case SoTransferFunction::ALPHA: return 1;
  case SoTransferFunction::LUM_ALPHA: return 2;
  case SoTransferFunction::RGBA: return 4;
  }
  SoDebugError::postWarning("PyxCLUT::makeCLUT",
                            "unknown colorMapType %d -- reading the map as RGBA",
                            colormaptype);
  return 4;
}

const uint8_t *
predefined_map(int predef)
{
  const uint8_t * map = PyxGIMPGradient::getPredefinedColorMap(predef);
  if (map) return map;
  SoDebugError::postWarning("PyxCLUT::makeCLUT",
                            "unknown predefColorMap %d -- using GREY", predef);
  return PyxGIMPGradient::getPredefinedColorMap(SoTransferFunction::GREY);
}

} // namespace

// A new table for the transfer function in elem.
PyxCLUT *
PyxCLUT::makeCLUT(const SoTransferFunctionElement * elem, AlphaUse alphause)
{
  const SoTransferFunction * transferfunc = elem->getTransferFunction();
  assert(transferfunc != NULL && "transferfunc != NULL");

  PyxCLUT * clut;
  const int predef = transferfunc->predefColorMap.getValue();
  if (predef != SoTransferFunction::NONE) {
    clut = new PyxCLUT(PyxCLUT::PALETTE_SIZE, predefined_map(predef), alphause);
  }
  else {
    const unsigned int components = floats_per_entry(transferfunc->colorMapType.getValue());
    const unsigned int nrentries = unsigned(transferfunc->colorMap.getNum()) / components;
    clut = new PyxCLUT(nrentries, components, transferfunc->colorMap.getValues(0), alphause);
  }

  // -1 and remapHigh's default both read as "up to the last entry".
  int low, high;
  elem->getTransparencyThresholds(low, high);
  const uint32_t lastentry = clut->getNumEntries() - 1;
  const uint32_t clampedhigh = std::min(uint32_t(high), lastentry);
  clut->setTransparencyThresholds(uint32_t(low), clampedhigh);
  clut->setIndexMapping(transferfunc->shift.getValue(), transferfunc->offset.getValue());
  return clut;
}

/*!
  The shared table for the transfer function in \a elem with alpha
  policy \a alphause, built on first request. NULL without a transfer
  function.
*/
const PyxCLUT *
PyxCLUT::getCLUT(const SoTransferFunctionElement * elem, AlphaUse alphause)
{
  if (table_cache == NULL) {
    table_cache = new TableCache;
    latest_ids = new LatestIds;
  }
  const SoTransferFunction * transferfunc = elem ? elem->getTransferFunction() : NULL;
  if (transferfunc == NULL) return NULL;
  const AlphaUse policy = checked_alpha_use(alphause);

  const SbUniqueId nodeid = transferfunc->getNodeId();
  TableCache::iterator it = table_cache->find(nodeid);
  if (it == table_cache->end()) {
    forget_earlier_id(transferfunc, nodeid);
    const CacheEntry empty = { { NULL, NULL, NULL } };
    it = table_cache->emplace(nodeid, empty).first;
  }
  const PyxCLUT *& table = it->second.tables[policy];
  if (table == NULL) {
    PyxCLUT * made = PyxCLUT::makeCLUT(elem, policy);
    made->ref();
    table = made;
  }
  return table;
}

/*!
  Lets go of the cache's tables for \a node, which is being destroyed.
  Tables nobody else holds go now; their textures are deleted in each
  context the next time it is current.
*/
void
PyxCLUT::forgetTransferFunction(const SoNode * node)
{
  // Nodes die on any thread; the cache is shared with the renders.
  PyxGlobalRenderLock lock;
  if (latest_ids == NULL) return;
  LatestIds::iterator latest = latest_ids->find(node);
  if (latest == latest_ids->end()) return;
  drop_cached_tables(latest->second);
  latest_ids->erase(latest);
}

size_t
PyxCLUT::getNumCachedTables(void)
{
  if (table_cache == NULL) return 0;
  size_t count = 0;
  for (const TableCache::value_type & entry : *table_cache) {
    for (const PyxCLUT * table : entry.second.tables) count += table ? 1 : 0;
  }
  return count;
}
