// The fake peers of the server live in this folder; this file keeps the library non-empty.
namespace harness {
int HarnessVersion() { return 1; }
}  // namespace harness
