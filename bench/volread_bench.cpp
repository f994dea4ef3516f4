// Loading a 256 MiB VOL file with SoVRVolFileReader against a plain
// read() of the same file into fresh memory, in one run. Both read from
// the page cache (the file is written just before). Run by hand on a
// Release build:
//
//   build/release/bench/volread_bench
//
// The last line gives the reader's throughput as a share of read()'s.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include <Inventor/SoDB.h>

#include <DarezoZid/nodes/SoVolumeRendering.h>
#include <DarezoZid/readers/SoVRVolFileReader.h>

namespace {

const uint32_t WIDTH = 512, HEIGHT = 512, IMAGES = 1024; // 256 MiB of 8-bit voxels
// Set by main() before the benchmarks run; filesize is set by writeVolume().
std::string volpath;
size_t filesize = 0;
// Seconds per iteration, filled in by RatioReporter. Zero means that the benchmark gave no usable
// run.
double plainseconds = 0.0, readerseconds = 0.0;

void
putBigEndian(std::vector<uint8_t> & out, uint32_t value)
{
  // Highest byte first, whatever the host's byte order: 512 is written as 00 00 02 00.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

bool
writeVolume(const std::string & path)
{
  std::vector<uint8_t> header;
  const uint32_t one = 0x3f800000; // 1.0f
  // Thirteen words of four bytes give a 52-byte header, so the file is 268435456 + 52 = 268435508
  // bytes long.
  const uint32_t fields[] = { 0x0b7e7759, 52, WIDTH, HEIGHT, IMAGES, 8, 0,
                              one, one, one, 0, 0, 0 };
  for (uint32_t f : fields) putBigEndian(header, f);
  FILE * out = fopen(path.c_str(), "wb");
  if (!out) return false;
  fwrite(header.data(), 1, header.size(), out);
  std::vector<uint8_t> slice(size_t(WIDTH) * HEIGHT);
  for (uint32_t z = 0; z < IMAGES; z++) {
    // Keeps the low byte only. Neighbouring voxels differ by 7 modulo 256, and each slice is
    // shifted by one against the slice before.
    for (size_t i = 0; i < slice.size(); i++) slice[i] = uint8_t(i * 7 + z);
    fwrite(slice.data(), 1, slice.size(), out);
  }
  filesize = header.size() + size_t(WIDTH) * HEIGHT * IMAGES;
  return fclose(out) == 0;
}

void
PlainRead(benchmark::State & state)
{
  for (auto _ : state) {
    // Allocated inside the loop, so each pass pays for memory as a reader with its own buffer
    // does.
    uint8_t * buffer = static_cast<uint8_t *>(malloc(filesize));
    const int fd = open(volpath.c_str(), O_RDONLY);
    size_t done = 0;
    // read() may return less than asked for, so the loop goes on from done. End of file or an
    // error ends it early, and the size check below then marks the run as failed.
    while (done < filesize) {
      const ssize_t got = read(fd, buffer + done, filesize - done);
      if (got <= 0) break;
      done += size_t(got);
    }
    close(fd);
    benchmark::DoNotOptimize(buffer[filesize - 1]);
    free(buffer);
    if (done != filesize) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(filesize));
}

void
VolFileReader(benchmark::State & state)
{
  for (auto _ : state) {
    // A new reader for each pass: its construction and destruction are part of the measured time.
    SoVRVolFileReader reader;
    // The file is loaded within this call, which takes a non-const pointer, hence the cast.
    reader.setUserData(const_cast<char *>(volpath.c_str()));
    if (!reader.isValid()) state.SkipWithError("reader rejected the file");
    benchmark::DoNotOptimize(static_cast<uint8_t *>(reader.m_data)[0]);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(filesize));
}

// Keeps the mean time per iteration of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> & runs) override
  {
    for (const Run & run : runs) {
      // Leaves out failed runs and the aggregates (mean, median) of repeated runs; the iteration
      // test also prevents a division by zero. With repetitions the last one counts.
      if (run.iterations == 0 || run.error_occurred || run.run_type == Run::RT_Aggregate) continue;
      // The accumulated time is in seconds whatever unit the table shows.
      const double seconds = run.real_accumulated_time / double(run.iterations);
      // function_name is the bare name without suffixes such as the minimum time. Renaming a
      // benchmark function means changing the string here too.
      if (run.run_name.function_name == "PlainRead") plainseconds = seconds;
      if (run.run_name.function_name == "VolFileReader") readerseconds = seconds;
    }
    benchmark::ConsoleReporter::ReportRuns(runs);
  }
};

} // namespace

// Wall time, not CPU time, sets the iteration count and the byte rate, so time spent waiting is
// included.
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(VolFileReader)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int
main(int argc, char ** argv)
{
  SoDB::init();
  SoVolumeRendering::init();
  benchmark::Initialize(&argc, argv);

  const char * tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane-bench-XXXXXX";
  // mkdtemp() replaces the X characters in place, so it needs the string's own writable buffer.
  if (!mkdtemp(&dir[0])) {
    perror("mkdtemp");
    return 1;
  }
  volpath = dir + "/volume.vol";
  if (!writeVolume(volpath)) {
    fprintf(stderr, "couldn't write %s\n", volpath.c_str());
    return 1;
  }

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  unlink(volpath.c_str());
  rmdir(dir.c_str());

  // A benchmark filter can leave one of the two out; there is no ratio then.
  if (plainseconds > 0.0 && readerseconds > 0.0) {
    // Both read the same bytes, so the throughput ratio is the inverse ratio of the times: 0.05 s
    // for read() and 0.1 s for the reader give 0.50, at 5120 and 2560 MiB/s.
    printf("VolFileReader throughput / read() throughput: %.2f "
           "(%.0f MiB/s against %.0f MiB/s, file of %zu bytes)\n",
           plainseconds / readerseconds,
           double(filesize) / readerseconds / 1048576.0,
           double(filesize) / plainseconds / 1048576.0, filesize);
  }
  benchmark::Shutdown();
  return 0;
}
