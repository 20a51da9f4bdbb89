// The record layout checks of layout_c99.c, compiled as strict C++98: the
// header (its own compile-time checks included) holds from C++98 on.
#include "layout_c99.c"
