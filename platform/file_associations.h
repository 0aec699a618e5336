// Opening .das, .jps and .jpg files with the program by default, as the freedesktop.org desktops do it:
// a desktop entry of the program's own per kind of file ("orvjpg.desktop", ...), the kinds' MIME types
// (the program's own for .das and .jps), and the default application in the user's mimeapps.list. The
// application that was the default before is kept in a file of its own and given back when the
// program lets the kind go; the settings file is not involved, so clearing the settings leaves the
// associations as they are.
#pragma once

#include <string>

namespace orv {

enum class AssociatedKind { Das = 0, Jps = 1, Jpeg = 2 };

// The kind's MIME type and the desktop entry that stands for the program ("orvdas.desktop", ...).
const char* AssociationMimeType(AssociatedKind kind);
std::string AssociationDesktopId(AssociatedKind kind);

// True when the user's default application for the kind is the program's entry.
bool IsAssociated(AssociatedKind kind);

// Makes the program the default for the kind (keeping the default it replaces), or gives the kind back
// to the application that was its default, or to none. `program` is the program's path, quoted in
// the entry's Exec line as the desktop entry rules say. False when a file could not be written.
bool SetAssociated(AssociatedKind kind, bool on, const std::string& program);

// The Exec value that starts `program` with one file: the path quoted and escaped for the desktop
// entry rules, then "%f".
std::string DesktopExecLine(const std::string& program);

}  // namespace orv
