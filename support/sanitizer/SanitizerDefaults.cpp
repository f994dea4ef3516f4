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
    "leak:_nrrdGzOpen\n"
    // Qt's platform plugin and the D-Bus session it asks (orvane-view).
    "leak:libdbus-1\n"
    "leak:libQt5DBus\n"
    "leak:libQt5XcbQpa\n"
    "leak:libxcb\n";
}

// The list of suppressions used would end every run's output, also of
// the tools, whose stderr is part of what they promise.
const char *
__lsan_default_options(void)
{
  return "print_suppressions=0";
}

// intercept_tls_get_addr=0: GCC 12's runtime records the dynamic TLS
// blocks that __tls_get_addr hands out, so that the leak check can scan
// them, and guesses each block's extent from what it takes for glibc's
// header in front of it. For a block that starts 16 bytes past a page
// boundary (libLLVM's, loaded by Mesa's llvmpipe, now and then does) the
// guess reads the allocator's own chunk header instead and the leak check
// dies scanning from a small address ("Tracer caught signal 11"). The
// blocks are heap chunks that the thread's static TLS reaches through
// its DTV, so the leak check still finds what they point to without the
// guess.
const char *
__asan_default_options(void)
{
  return "detect_odr_violation=0:allocator_may_return_null=1:intercept_tls_get_addr=0";
}

const char *
__ubsan_default_options(void)
{
  return "print_stacktrace=1:halt_on_error=1";
}

} // extern "C"
