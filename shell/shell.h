// The editor's program shell: usage output, start-up, the run loop around
// the command loop, saving on F2, the quit request, and the end.
#pragma once

#include <cstdint>
#include <string>

#include "engine/linelist.h"
#include "engine/session.h"
#include "shell/options.h"

// 48 characters, shown by the usage output and in the key help line.
extern const char Banner[];


// Writes one line followed by CR LF to standard output.
void PrintLine(const std::string& text);
// The output of velm without an argument.
void PrintUsage();
void DrawHelpLine();
// Writes the text to EditFile. A failed save keeps the old file, the text
// and the ModifiedFlag, and leaves its reason as a notice for the status
// row; so does a text that was only loaded in part, which would cut the
// file. A file that another program changed since it was read or last
// saved is written only when the user says so. Returns whether the file
// now holds the text.
bool SaveEditFile(Session& session);
// Asks whether to save over a file that changed on disk since it was read
// or last saved; true for YES.
bool ConfirmSaveOverChangedFile();
// Decides whether the program ends now (asks about unsaved changes).
bool ConfirmQuit(Session& session);
// Asks whether a text that loading changed (`change` says how) may be
// saved like that; true for YES.
bool ConfirmChangedSave(const std::string& change);
// Runs the editor as the command line asked, on the machine already
// started, from the module start-up to the end; returns the exit code.
// Throws std::runtime_error, after its own clean-up, when the text memory
// cannot hold even an empty line.
int EditProgram(const Options& options);
// The same on `session`, which keeps what the run left in it.
int EditProgram(Session& session, const Options& options);
// The session of the program in progress (null outside EditProgram): the
// one the signal handlers reach.
const Session* RunningSession();
// The same with nothing asked for but the file.
int EditProgram(const std::string& fileName);
