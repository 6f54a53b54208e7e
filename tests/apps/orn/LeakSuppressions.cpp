// Fontconfig keeps its font caches for the life of the process and frees them only in FcFini,
// which is unsafe while pango may still use them; leak checks of sanitizer builds skip them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
