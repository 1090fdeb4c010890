// Keeps the model library non-empty while its first sources are written.
namespace brantel::model { int modelLibraryAnchor = 0; }
