#ifndef TAVIX_KELSYSTEMFONT_H
#define TAVIX_KELSYSTEMFONT_H

// The application's default font comes from the system's font configuration, whose first use reads and
// parses all of it. A run that never shows a window needs no font: the program starts with a stand-in
// default and puts the system's own in place just before its first window is built for showing.
namespace KelSystemFont {

// At start-up, before the first widget: a stand-in application font that reads no font configuration.
void defer();

// Before a window is shown or measured: the system's default font, as Qt would have chosen it by itself.
// Once only; nothing when defer() was not called.
void restore();

// At the end of the run, before the application object goes: when no window was shown the font
// configuration was never read, and the font database's end does not read it only to free it.
void releaseUnread();

} // namespace KelSystemFont

#endif // TAVIX_KELSYSTEMFONT_H
