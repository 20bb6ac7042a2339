// Keeps the library non-empty until its first operation lands.
namespace pigmora {
int ImageOpsLibraryAnchor() { return 0; }
}  // namespace pigmora
