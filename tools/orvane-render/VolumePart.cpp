/*
 * Produces one rank's box of voxels by one of three routes: cutting the generated volume, reading
 * only the box's rows by file offset, or letting the format's reader load everything and cutting
 * that. Each route first settles the split and the bits per voxel, because the buffer sizes follow
 * from both. Medical values that are not plain voxels wait in filevalues; mapFileValues() turns
 * them into stored, so source() and ownHistogram() are meaningful only after it.
 */
#include "VolumePart.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/readers/SoVolumeReader.h>

#include "DarezoZid/misc/PyxMemoryBudget.h"
#include "DarezoZid/readers/PyxVolFileLayout.h"
#include "DarezoZid/readers/PyxVolumeFileFormat.h"
#include "DarezoZid/readers/SoVRMedicalFileReader.h"

#include "MarschnerLobb.h"
#include "Messages.h"

using namespace orvane_tools;

namespace orvane_render {

namespace {

// Voxels along each edge; at 8 bits the whole is 128 * 128 * 128 = 2097152 bytes.
const int BUILTIN_SIDE = 128;

std::string
quoted(const std::string & name)
{
  return "'" + name + "'";
}

// Must succeed before anything asks for the part's size or rows, which all come from volume.part.
// The splitter's own message is kept, with the input's name in front.
bool
split(const SbBox3f & box, const SbVec3s & dimensions, int parts, int index, int overlap,
      VolumePart & volume, const std::string & name, std::string & error)
{
  SbString problem;
  if (!SoSortLastRenderer::splitVolume(box, dimensions, parts, overlap, index, volume.part,
                                       problem)) {
    error = name + ": " + problem.getString();
    return false;
  }
  volume.wholebox = box;
  return true;
}

size_t
part_voxels(const VolumePart & volume)
{
  // The dimensions are shorts, so each is widened before multiplying: 2048 * 2048 * 2048 is
  // 8589934592, too much for an int.
  const SbVec3s & d = volume.part.dataDimensions;
  return size_t(d[0]) * size_t(d[1]) * size_t(d[2]);
}

// Depends on bits being final: the same part takes twice the bytes at 16 bits as at 8.
size_t
part_bytes(const VolumePart & volume)
{
  return part_voxels(volume) * size_t(volume.bits / 8);
}

// Sizes into to bytes, when the budget has room for them and later
// more.
bool
reserve(std::vector<uint8_t> & into, size_t bytes, size_t later, const std::string & name,
        std::string & error)
{
  SbString refusal;
  // Only bytes is allocated here; later is merely counted, so that a caller learns now whether its
  // next buffer would fit as well. For a million 4-byte values that become voxels, 4000000 +
  // 2000000 bytes are checked.
  if (!PyxMemoryBudget::fits(bytes + later, refusal)) {
    error = name + ": reading the part's voxels " + refusal.getString();
    return false;
  }
  // Passing the budget does not guarantee the allocation, so a failure is turned into an error
  // line that the caller can report instead of ending the rank with an exception.
  try {
    into.resize(bytes);
  }
  catch (const std::bad_alloc &) {
    error = name + ": no memory for the part's " + std::to_string(bytes) + " bytes";
    return false;
  }
  return true;
}

// The stored voxels are the last large buffer on the paths that call this, hence nothing is
// counted for later.
bool
reserve(VolumePart & volume, const std::string & name, std::string & error)
{
  return reserve(volume.stored, part_bytes(volume), 0, name, error);
}

// Calls row(first, count) for each row of the part's own voxels (no
// overlap): count values from the first-th of the part's data.
template <typename Row>
void
for_each_own_row(const SoSortLastRenderer::Part & p, Row row)
{
  // first, last and dataFirst are positions in the whole volume, with last exclusive; subtracting
  // dataFirst gives positions in the part's buffer. With dataFirst (3, 0, 0), first (4, 0, 0) and
  // data 6 wide and 5 high, the row y = 2, z = 0 starts at (0 * 5 + 2) * 6 + 1 = 13.
  const SbVec3s & d = p.dataDimensions;
  for (int z = p.first[2]; z < p.last[2]; z++) {
    for (int y = p.first[1]; y < p.last[1]; y++) {
      row((size_t(z - p.dataFirst[2]) * size_t(d[1]) + size_t(y - p.dataFirst[1])) *
          size_t(d[0]) + size_t(p.first[0] - p.dataFirst[0]),
          size_t(p.last[0] - p.first[0]));
    }
  }
}

// Copies the part out of whole-volume voxels.
void
cut(const uint8_t * whole, const SbVec3s & dimensions, VolumePart & volume)
{
  const SoSortLastRenderer::Part & part = volume.part;
  const size_t unit = size_t(volume.bits / 8);
  const size_t row = size_t(part.dataDimensions[0]) * unit;
  uint8_t * out = volume.stored.data();
  for (int z = 0; z < part.dataDimensions[2]; z++) {
    for (int y = 0; y < part.dataDimensions[1]; y++) {
      // Only voxels along x are adjacent in both buffers, so the copy goes row by row. In an 8x8x8
      // volume of 8 bits with dataFirst (4, 0, 0), the first row comes from byte 4 and the next
      // from byte 12.
      const size_t from = ((size_t(z + part.dataFirst[2]) * size_t(dimensions[1]) +
                            size_t(y + part.dataFirst[1])) * size_t(dimensions[0]) +
                           size_t(part.dataFirst[0])) * unit;
      memcpy(out, whole + from, row);
      out += row;
    }
  }
}

// Reads the part's rows of unit-byte values from path, value (0, 0, 0)
// at offset, in a volume of dimensions, into out.
bool
read_rows(const std::string & path, uint64_t offset, const SbVec3s & whole, size_t unit,
          VolumePart & volume, std::vector<uint8_t> & into, std::string & error)
{
  const std::string name = quoted(path);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "couldn't open " + name + ": " + strerror(errno);
    return false;
  }
  const SoSortLastRenderer::Part & part = volume.part;
  const size_t row = size_t(part.dataDimensions[0]) * unit;
  uint8_t * out = into.data();
  bool ok = true;
  for (int z = 0; ok && z < part.dataDimensions[2]; z++) {
    for (int y = 0; ok && y < part.dataDimensions[1]; y++) {
      // The index is computed in 64 bits, so files beyond 4 GB are addressed correctly. It counts
      // values, not bytes; unit and the header's offset are applied at the read.
      const uint64_t voxel = (uint64_t(z + part.dataFirst[2]) * whole[1] +
                              uint64_t(y + part.dataFirst[1])) * whole[0] +
        uint64_t(part.dataFirst[0]);
      size_t done = 0;
      // pread may deliver fewer bytes than asked for, so the loop goes on from done until the row
      // is full. An interrupted call is repeated, and a return of 0 before that point means the
      // file is shorter than its header promises.
      while (ok && done < row) {
        const ssize_t got = pread(fd, out + done, row - done,
                                  off_t(offset + voxel * unit + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          error = name + ": " + (got < 0 ? strerror(errno) : "the file ends early");
          ok = false;
        }
        else {
          done += size_t(got);
          // Counts the bytes that really arrived, overlap rows included, even when a later read
          // fails.
          volume.bytesread += uint64_t(got);
        }
      }
      out += row;
    }
  }
  // Errors leave the loops through ok rather than by returning, so the descriptor is closed on
  // every path after a successful open.
  close(fd);
  return ok;
}

bool
read_vol_part(const Options & options, int parts, int index, int overlap, VolumePart & volume,
              std::string & error)
{
  const std::string name = quoted(options.input);
  PyxVolFileLayout layout;
  const SbString problem = PyxVolFileLayout::read(options.input.c_str(), layout);
  // An empty string is the layout reader's success; otherwise its text is passed on unchanged.
  if (problem.getLength() > 0) {
    error = problem.getString();
    return false;
  }
  // Set ahead of reserve(), which sizes the buffer from it.
  volume.bits = layout.bits;
  if (!split(layout.box, layout.dimensions, parts, index, overlap, volume, name, error)) return false;
  if (!reserve(volume, name, error)) return false;
  return read_rows(options.input, layout.voxeloffset, layout.dimensions, size_t(layout.bits / 8),
                   volume, volume.stored, error);
}

// Values the voxels keep as stored (unsigned, unscaled). Others are
// mapped by the whole volume's range, once every part's is known.
bool
keeps_stored_values(const SoVRMedicalFileReader::StoredValues & stored)
{
  // A signed type, a slope other than exactly 1 or an intercept other than 0 sends the values
  // through the mapping, even if all of them would fit a voxel unchanged.
  const bool unsigned_type = stored.type == SoVRMedicalFileReader::UINT8 ||
    stored.type == SoVRMedicalFileReader::UINT16;
  return unsigned_type && stored.fileslope == 1.0 && stored.fileintercept == 0.0;
}

// Values of unit bytes from the other byte order.
void
swap_bytes(std::vector<uint8_t> & values, size_t unit)
{
  // Reverses each group of unit bytes in place, so the 2-byte value 01 02 becomes 02 01; an
  // incomplete group at the end would be left alone.
  for (size_t i = 0; i + unit <= values.size(); i += unit) {
    std::reverse(values.begin() + std::ptrdiff_t(i), values.begin() + std::ptrdiff_t(i + unit));
  }
}

// Reads the part's file values (mapped to voxels later by the whole's
// range) and measures its own.
bool
read_file_values(const SbVec3s & dimensions, VolumePart & volume, const std::string & name,
                 std::string & error)
{
  // The caller has already put the header's findings in filestored; type, offset, data file and
  // scaling are all taken from there.
  const SoVRMedicalFileReader::StoredValues & stored = volume.filestored;
  const size_t unit = PyxValueMapping::valueBytes(stored.type);
  // The voxels they become: at most 16 bits each.
  if (!reserve(volume.filevalues, part_voxels(volume) * unit, part_voxels(volume) * 2, name,
               error)) {
    return false;
  }
  if (!read_rows(stored.datafile.getString(), stored.offset, dimensions, unit, volume,
                 volume.filevalues, error)) {
    return false;
  }
  // Has to precede the measuring, which would otherwise take its range from values in the wrong
  // byte order.
  if (unit > 1 && stored.swapped) swap_bytes(volume.filevalues, unit);
  // Overlap voxels are skipped because they are another part's own and enter the merged range
  // through that part.
  for_each_own_row(volume.part, [&](size_t first, size_t count) {
    // first counts values while the buffer holds bytes, hence the multiplication by unit.
    PyxValueMapping::measure(volume.filevalues.data() + first * unit, stored.type, count,
                             stored.fileslope, stored.fileintercept, volume.ownrange);
  });
  return true;
}

// An uncompressed NIfTI or raw NRRD file: the header by the format's
// reader, the part's rows by offset. False with an empty error when
// the file needs the whole read instead.
bool
read_medical_part(const Options & options, int parts, int index, int overlap,
                  VolumePart & volume, std::string & error)
{
  // Called only for a path whose format was just detected, so the result is used without a null
  // check. The unique_ptr frees the reader on every return.
  std::unique_ptr<SoVolumeReader> created(PyxVolumeFileFormat::detect(options.input.c_str())->create());
  SoVRMedicalFileReader * reader = dynamic_cast<SoVRMedicalFileReader *>(created.get());
  if (!reader) return false;
  SoVRMedicalFileReader::StoredValues stored;
  // Messages from this attempt are discarded, since a failure here is not final: the caller goes
  // on to the whole read, which reports for itself.
  Messages::beginWatch();
  const SbBool read = reader->readHeader(options.input.c_str(), stored);
  Messages::endWatch();  // the whole read says what is wrong
  if (!read) return false;
  SbVec3s dimensions;
  SoVolumeData::DataType type;
  SbBox3f box;
  reader->getDataChar(box, type, dimensions);
  const std::string name = quoted(options.input);
  volume.placement = PyxPatientPlacement(reader->getVoxelToPatient(), dimensions, box,
                                         reader->hasOrientation());
  volume.fileinfo = volumeFileInfo(*reader, dimensions);
  // From here on each failure sets error, which stops the caller from trying the whole read.
  if (!split(box, dimensions, parts, index, overlap, volume, name, error)) return false;
  // bits keeps its default on this branch; the real depth is known only once mapFileValues() has
  // run with the merged range.
  if (!keeps_stored_values(stored)) {
    volume.filestored = stored;
    return read_file_values(dimensions, volume, name, error);
  }
  // Only the two unsigned types get this far, so anything but UINT16 is 8 bits.
  volume.bits = stored.type == SoVRMedicalFileReader::UINT16 ? 16 : 8;
  if (!reserve(volume, name, error)) return false;
  if (!read_rows(stored.datafile.getString(), stored.offset, dimensions, size_t(volume.bits / 8),
                 volume, volume.stored, error)) {
    return false;
  }
  // Single bytes have no order, so only 16-bit voxels can need swapping.
  if (volume.bits == 16 && stored.swapped) swap_bytes(volume.stored, 2);
  return true;
}

bool
read_whole_then_cut(const Options & options, int parts, int index, int overlap,
                    VolumePart & volume, std::string & error)
{
  const std::string name = quoted(options.input);
  Messages::beginWatch();
  std::unique_ptr<SoVolumeReader> reader(PyxVolumeFileFormat::read(options.input.c_str()));
  // Zero dimensions make the check below fail when the reader sets none.
  SbVec3s dimensions(0, 0, 0);
  SoVolumeData::DataType type = SoVolumeData::UNSIGNED_8BIT;
  SbBox3f box;
  if (reader) reader->getDataChar(box, type, dimensions);
  const std::vector<Post> posts = Messages::endWatch();
  // The watch has ended by now, so the posts collected during the read can supply the cause.
  if (!reader || !reader->m_data || dimensions[0] <= 0 || dimensions[1] <= 0 ||
      dimensions[2] <= 0) {
    const std::string cause = Messages::firstProblem(posts);
    // The file's name is put in front only when the message lacks it, so it does not appear twice
    // in the line.
    error = cause.empty() ? name + ": not a volume file this build reads" :
      (cause.find(options.input) != std::string::npos ? cause : name + ": " + cause);
    return false;
  }
  // The box is taken from a volume node given this reader, replacing the one from getDataChar, and
  // both the placement and the split use it. Inventor nodes are reference counted: ref() holds the
  // node during the query and unref() destroys it. The reader stays in the unique_ptr, as its
  // voxels are still to be cut.
  SoVolumeData * node = new SoVolumeData;
  node->ref();
  node->setReader(*reader);
  box = node->getVolumeSize();
  node->unref();
  volume.bits = type == SoVolumeData::UNSIGNED_16BIT ? 16 : 8;
  if (const SoVRMedicalFileReader * medical = dynamic_cast<const SoVRMedicalFileReader *>(reader.get())) {
    volume.placement = PyxPatientPlacement(medical->getVoxelToPatient(), dimensions, box,
                                           medical->hasOrientation());
    volume.fileinfo = volumeFileInfo(*medical, dimensions);
  }
  if (!split(box, dimensions, parts, index, overlap, volume, name, error)) return false;
  if (!reserve(volume, name, error)) return false;
  // The whole volume and the part are both in memory at this point; the reader is released on
  // return.
  cut(static_cast<const uint8_t *>(reader->m_data), dimensions, volume);
  // The reader reads the whole file (a folder's files: not counted).
  struct stat status;
  if (stat(options.input.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    volume.bytesread = uint64_t(status.st_size);
  }
  return true;
}

} // namespace

// Returns a view into stored, not a copy: it is valid only while this part lives and stored is not
// resized. The count is in voxels, so 1000 bytes at 16 bits give 500.
VoxelData
VolumePart::source(void) const
{
  VoxelData data;
  data.voxels = this->stored.data();
  data.bits = this->bits;
  data.count = this->stored.size() / size_t(this->bits / 8);
  return data;
}

std::vector<size_t>
VolumePart::ownHistogram(void) const
{
  // One bin for each value the type can hold, so a voxel indexes its bin without a range check.
  // Leaving out the overlap lets the histograms of all parts be added with each voxel counted
  // once.
  std::vector<size_t> histogram(this->bits == 16 ? 65536 : 256, 0);
  for_each_own_row(this->part, [&](size_t start, size_t count) {
    if (this->bits == 16) {
      // start counts voxels, so it is added after the cast; added to the byte pointer it would
      // land at half the distance.
      const uint16_t * values = reinterpret_cast<const uint16_t *>(this->stored.data()) + start;
      for (size_t i = 0; i < count; i++) histogram[values[i]]++;
    }
    else {
      const uint8_t * values = this->stored.data() + start;
      for (size_t i = 0; i < count; i++) histogram[values[i]]++;
    }
  });
  return histogram;
}

bool
VolumePart::mapFileValues(const PyxValueMapping::Range & whole, const std::string & name,
                          std::string & error)
{
  // Parts whose voxels were stored directly have nothing to map and succeed unchanged, so callers
  // need not know which route was taken. A second call ends here too.
  if (this->filevalues.empty()) return true;
  PyxValueMapping mapping;
  const size_t count = part_voxels(*this);
  std::unique_ptr<uint8_t[]> voxels(mapping.convert(this->filevalues.data(), this->filestored.type,
                                                    count, this->filestored.fileslope,
                                                    this->filestored.fileintercept, whole));
  // Swapping with an empty vector gives the memory back, which clear() would not; it happens
  // before stored is allocated, to keep the peak down.
  std::vector<uint8_t>().swap(this->filevalues);
  if (!voxels) {
    error = name + ": no memory for the part's voxels";
    return false;
  }
  // The mapping decides the depth, and reserve() sizes stored from it, so this order matters for
  // the copy below.
  this->bits = mapping.voxeltype == SoVolumeData::UNSIGNED_16BIT ? 16 : 8;
  if (!reserve(*this, name, error)) return false;
  memcpy(this->stored.data(), voxels.get(), this->stored.size());
  return true;
}

bool
readVolumePart(const Options & options, int parts, int index, int overlap, VolumePart & volume,
               std::string & error)
{
  if (options.kind == InputKind::BUILTIN) {
    const std::vector<uint8_t> whole = marschnerLobbVolume(BUILTIN_SIDE);
    const SbVec3s dimensions(BUILTIN_SIDE, BUILTIN_SIDE, BUILTIN_SIDE);
    volume.bits = 8;
    if (!split(SbBox3f(-1, -1, -1, 1, 1, 1), dimensions, parts, index, overlap, volume,
               "the built-in volume", error)) {
      return false;
    }
    volume.stored.resize(part_bytes(volume));
    cut(whole.data(), dimensions, volume);
    return true;
  }
  const PyxVolumeFormat * format = PyxVolumeFileFormat::detect(options.input.c_str());
  // A file of no known format has a null format and falls through to the whole read, which words
  // the error.
  if (format && strcmp(format->key, "vol") == 0) {
    return read_vol_part(options, parts, index, overlap, volume, error);
  }
  if (format && (strcmp(format->key, "nifti") == 0 || strcmp(format->key, "nrrd") == 0)) {
    // Three outcomes: true is done, false with a message is final, and false without one means the
    // rows cannot be read by offset. This relies on error being empty on entry.
    if (read_medical_part(options, parts, index, overlap, volume, error)) return true;
    if (!error.empty()) return false;
    // The whole read starts from a fresh part, so nothing set by the attempt above carries over.
    volume = VolumePart();
  }
  return read_whole_then_cut(options, parts, index, overlap, volume, error);
}

} // namespace orvane_render
