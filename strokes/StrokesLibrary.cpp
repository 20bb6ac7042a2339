// Keeps the library non-empty until its first part lands.
namespace pigmora {
int StrokesLibraryAnchor() { return 0; }
}  // namespace pigmora
