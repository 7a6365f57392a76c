// What the page asks of the desktop: file dialogs, opening paths and web
// addresses, the clipboard and a relaunch with administrator rights. Every
// program is started with an argument vector, never through a shell.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "host/web_messages.h"

namespace quarrow::host {

struct PickOutcome {
  bool canceled = true;
  std::vector<std::string> paths;
};

// How a file chooser opens besides its mode.
struct DialogLook {
  std::string filter;       // "Name|*.a;*.b|..."; folder pickers show none
  std::string title;
  std::string defaultName;  // save dialogs
  std::string startAt;      // a path: the dialog opens in it when it is a folder, else in its folder
  bool dark = true;         // the window's theme, so the dialog matches it
};

// Shows the file chooser for the mode, modal to owner; done runs on the
// main loop with the outcome (canceled with no paths when the dialog cannot
// be shown or the user cancels). Without a usable startAt the dialog opens
// in the current directory, never in the toolkit's "recent" list.
void ShowFileDialog(GtkWindow* owner, PickMode mode, const DialogLook& look, std::function<void(PickOutcome)> done);

// Opens a file or folder with the desktop's default application
// (xdg-open). False when the path is empty or missing or nothing could be
// started.
bool OpenPathWithDesktop(const std::string& path);
// Opens an http:// or https:// address; any other scheme answers false.
bool OpenWebUrl(const std::string& url);

// Puts text on the clipboard; true when this process now owns it.
bool WriteClipboardText(const std::string& text);
// Hands text this process put on the clipboard to the desktop's clipboard
// manager, so that it stays after the window is gone. Waits at most the
// toolkit's own bound; does nothing when no manager runs.
void HandClipboardToManager();
// Reads the clipboard's text, trying up to 10 times 10 ms apart while no
// text arrives; done gets "" when there is none.
void ReadClipboardText(std::function<void(std::string)> done);

// Starts exePath again through pkexec with the arguments split from args,
// in workingFolder. False when pkexec is missing or could not be started.
bool RelaunchAsAdministrator(const std::string& exePath, const std::string& args, const std::string& workingFolder);

}  // namespace quarrow::host
