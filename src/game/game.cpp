// Anchor of the game library; the components live in the subsystem folders.
namespace kostka::game {
int libraryAnchor = 0;
}
