#ifndef TAVIX_TAVIXRESOURCES_H
#define TAVIX_TAVIXRESOURCES_H

// Registers the embedded images (":/versionUpdate/images/") and translations (":/translations/").
// They live in a static library, so the program's main and every test that uses them call this once,
// before the first resource is read. Calling it again does nothing.
void initTavixResources();

#endif // TAVIX_TAVIXRESOURCES_H
