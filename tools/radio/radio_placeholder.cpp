// The radio front end's library needs one source to exist before its stages land.
namespace radio {
int LibraryPresent() { return 1; }
}
