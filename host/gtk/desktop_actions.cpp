/*
 * Carries out desktop requests through GTK and helper programs. File dialogs and clipboard reads
 * are asynchronous: the call puts its state on the heap, hands it through the toolkit as a raw
 * pointer, and the last handler takes it back into a unique_ptr, runs done and frees it. Opening a
 * path, opening a web address and the relaunch share SpawnDetached, which reports whether a
 * program was started, not how it ended. The GTK calls belong on the main loop's thread.
 */
#include "host/gtk/desktop_actions.h"

#include <gio/gio.h>

#include <memory>

#include "host/file_filter.h"
#include "base/command_line_quote.h"
#include "platform/helper_environment.h"

namespace quarrow::host {

namespace {

// Ten requests have nine pauses between them, so a read without text gives up after about 90 ms
// plus the time the requests take.
constexpr int kClipboardAttempts = 10;
constexpr guint kClipboardRetryMs = 10;

bool SpawnDetached(const std::vector<std::string>& argv, const char* workingFolder) {
  std::vector<char*> raw;
  // raw borrows the strings of argv, which must stay unchanged until the spawn returns; the null
  // entry ends the vector for GLib.
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  quarrow::platform::UserEnvironment environment;
  GError* error = nullptr;
  // The search flag lets a bare name such as xdg-open be found through PATH. No child pid is asked
  // for, so GLib does the reaping and the exit status is never seen here.
  const gboolean ok = g_spawn_async(workingFolder, raw.data(), environment.Entries(),
                                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                             G_SPAWN_STDERR_TO_DEV_NULL),
                                    nullptr, nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return ok;
}

void AddFilters(GtkFileChooser* chooser, const std::string& filter) {
  bool first = true;
  for (const FileTypeEntry& entry : ParseFileFilter(filter)) {
    GtkFileFilter* fileFilter = gtk_file_filter_new();
    gtk_file_filter_set_name(fileFilter, entry.name.c_str());
    for (const std::string& glob : PatternToGlobs(entry.pattern)) gtk_file_filter_add_pattern(fileFilter, glob.c_str());
    gtk_file_chooser_add_filter(chooser, fileFilter);  // takes the floating reference
    // Preselects the first entry: with "Text|*.txt|Images|*.png" the dialog starts on Text.
    if (first) gtk_file_chooser_set_filter(chooser, fileFilter);
    first = false;
  }
}

// The folder a dialog opens in: the path when it is a folder, else the
// folder it lies in, else the current directory.
std::string StartFolder(const std::string& path) {
  if (!path.empty()) {
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) return path;
    gchar* parent = g_path_get_dirname(path.c_str());
    // g_path_get_dirname answers "." for a name without a slash. So "/home/u/notes.txt" gives
    // "/home/u", while plain "notes.txt" falls through to the current directory.
    std::string folder = parent && path.find('/') != std::string::npos ? parent : "";
    g_free(parent);
    if (!folder.empty() && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) return folder;
  }
  gchar* current = g_get_current_dir();
  std::string folder = current ? current : "";
  g_free(current);
  return folder;
}

// Made by ShowFileDialog for one dialog and freed by OnDialogResponse after done has run.
struct DialogRun {
  PickMode mode;
  std::function<void(PickOutcome)> done;
};

void OnDialogResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogRun> run(static_cast<DialogRun*>(data));
  PickOutcome outcome;
  if (response == GTK_RESPONSE_ACCEPT) {
    outcome.canceled = false;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (run->mode == PickMode::Multi) {
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* n = names; n; n = n->next)
        if (n->data) outcome.paths.emplace_back(static_cast<const char*>(n->data));
      g_slist_free_full(names, g_free);
    }
    // Serves the modes with a single choice, and Multi when its list came back empty.
    if (outcome.paths.empty()) {
      if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
        outcome.paths.emplace_back(name);
        g_free(name);
      }
    }
  }
  // Drops the reference ShowFileDialog got at creation. The paths are already copied into outcome,
  // and chooser must not be used after this.
  g_object_unref(dialog);
  run->done(std::move(outcome));
}

}  // namespace

void ShowFileDialog(GtkWindow* owner, PickMode mode, const DialogLook& look, std::function<void(PickOutcome)> done) {
  const std::string& title = look.title;
  const std::string& defaultName = look.defaultName;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  if (mode == PickMode::Save) action = GTK_FILE_CHOOSER_ACTION_SAVE;
  if (mode == PickMode::Folder) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), owner, action, nullptr, nullptr);
  if (!dialog) {
    // A default outcome counts as canceled, so the caller still gets its answer, here before the
    // function returns.
    done(PickOutcome{});
    return;
  }
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (mode == PickMode::Multi) gtk_file_chooser_set_select_multiple(chooser, TRUE);
  if (mode == PickMode::Save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!defaultName.empty()) gtk_file_chooser_set_current_name(chooser, defaultName.c_str());
  }
  if (mode != PickMode::Folder) AddFilters(chooser, look.filter);
  const std::string folder = StartFolder(look.startAt);
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  // The dialog runs in this process without a portal: the toolkit's theme
  // variant decides its colours.
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-application-prefer-dark-theme", look.dark ? TRUE : FALSE, nullptr);
  // done moves into the DialogRun, so it is empty from here on. The function returns while the
  // dialog is open, and the answer comes with the response signal.
  g_signal_connect(dialog, "response", G_CALLBACK(OnDialogResponse), (new DialogRun{mode, std::move(done)}));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

bool OpenPathWithDesktop(const std::string& path) {
  if (path.empty() || !g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return false;
  // A relative name that starts with '-' must not read as an option.
  const std::string argument = path[0] == '/' ? path : "./" + path;
  // With no working folder the child inherits this process's current directory, the one a relative
  // path was tested against above.
  return SpawnDetached({"xdg-open", argument}, nullptr);
}

bool OpenWebUrl(const std::string& url) {
  if (!IsWebUrl(url)) return false;
  return SpawnDetached({"xdg-open", url}, nullptr);
}

bool WriteClipboardText(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!clipboard) return false;
  // The toolkit keeps its own copy, so text may go once this returns.
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Lets a clipboard manager keep the text after this program ends.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return true;
}

void HandClipboardToManager() {
  // Stores content marked with gtk_clipboard_set_can_store, which WriteClipboardText does after
  // setting the text.
  if (GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)) gtk_clipboard_store(clipboard);
}

namespace {

// One read in progress. It passes from the request to the handler, and on a retry through the
// timer back to the request; whichever callback is pending holds the sole pointer.
struct ClipboardRead {
  int attempt = 0;
  std::function<void(std::string)> done;
};

void RequestClipboardText(ClipboardRead* read);

void OnClipboardText(GtkClipboard*, const gchar* text, gpointer data) {
  auto* read = static_cast<ClipboardRead*>(data);
  // Empty text is not null and ends the read at once; a null result is what counts as a failed
  // attempt.
  if (text) {
    std::unique_ptr<ClipboardRead> owned(read);
    owned->done(text);
    return;
  }
  // attempt starts at 0: nine null results raise it to 9 and each arms the timer, the tenth raises
  // it to 10 and answers with "".
  if (++read->attempt >= kClipboardAttempts) {
    std::unique_ptr<ClipboardRead> owned(read);
    owned->done(std::string());
    return;
  }
  g_timeout_add(
      kClipboardRetryMs,
      [](gpointer d) -> gboolean {
        RequestClipboardText(static_cast<ClipboardRead*>(d));
        return G_SOURCE_REMOVE;
      },
      read);
}

void RequestClipboardText(ClipboardRead* read) {
  gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), OnClipboardText, read);
}

}  // namespace

void ReadClipboardText(std::function<void(std::string)> done) {
  RequestClipboardText(new ClipboardRead{0, std::move(done)});
}

bool RelaunchAsAdministrator(const std::string& exePath, const std::string& args, const std::string& workingFolder) {
  gchar* pkexec = g_find_program_in_path("pkexec");
  // g_free accepts null, so one exit serves both a missing pkexec and an empty exePath.
  if (!pkexec || exePath.empty()) {
    g_free(pkexec);
    return false;
  }
  // pkexec takes the program to run as its first argument and passes the rest on to it. The path
  // is copied into the vector before it is freed.
  std::vector<std::string> argv = {pkexec, exePath};
  g_free(pkexec);
  for (std::string& a : quarrow::SplitCommandLineArguments(args)) argv.push_back(std::move(a));
  return SpawnDetached(argv, workingFolder.empty() ? nullptr : workingFolder.c_str());
}

}  // namespace quarrow::host
