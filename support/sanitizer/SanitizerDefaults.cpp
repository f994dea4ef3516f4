// Defaults for sanitized builds of the programs in this tree (tests and
// tools). Linked into executables only; harmless without sanitizers.
//
// Leak reports are suppressed only for memory that Coin's and Mesa's own
// static data keep until exit: Coin leaves its global fields (SoDB's
// realTime) and Mesa its driver state behind by design; teem's gzip
// reader does not close its stream when the compressed data end early.
// Nothing of ours is listed. Function names are matched through the
// sanitizer's symbolizer: GCC's runtime has one built in, clang's runs
// llvm-symbolizer (package llvm). The fuzzer adds its own, by library, in
// fuzz/lsan-suppressions.txt.

extern "C" {

const char *
__lsan_default_suppressions(void)
{
  return
    "leak:SoSFTime::createInstance\n"
    "leak:cc_glglue_instance\n"
    "leak:libGLX_mesa\n"
    "leak:libEGL_mesa\n"
    "leak:libGLdispatch\n"
    "leak:swrast_dri\n"
    "leak:libgallium\n"
    "leak:libLLVM\n"
    "leak:libglapi\n"
    "leak:libdrm\n"
    "leak:_nrrdGzOpen\n";
}

// The list of suppressions used would end every run's output, also of
// the tools, whose stderr is part of what they promise.
const char *
__lsan_default_options(void)
{
  return "print_suppressions=0";
}

const char *
__asan_default_options(void)
{
  // intercept_tls_get_addr=0: LeakSanitizer's record of the dynamic TLS
  // blocks of dlopen()ed libraries (Mesa's driver) can go stale while
  // the driver's threads end, and its tracer then reads a bogus block
  // and dies; those blocks are then not scanned for pointers.
  return "detect_odr_violation=0:allocator_may_return_null=1:intercept_tls_get_addr=0";
}

const char *
__ubsan_default_options(void)
{
  return "print_stacktrace=1:halt_on_error=1";
}

} // extern "C"
