// Every text a user of either face reads, in one place. Each function returns
// the text for the current language (SetLanguage, below): the Chinese source
// text, or its English translation from po/en.po, built into the executable.
// Format texts keep their printf directives, in the same order in both
// languages, filled in by the caller with the bounded formatter.
#pragma once

#include <string>
#include <string_view>

#include "base/language_choice.h"

namespace quarrow::messages {

const char* NoValidQueryPath();  // 没有有效的查询路径

// --- engine: path and query failures --------------------------------------
const char* PathUnresolvable();    // %s: what the error means, %d: error code
const char* PathTooLong();
const char* PathInaccessible();    // %s, %d: the error in words and number, %ls: the path
const char* PathNotFound();        // %ls: the path
const char* PathEmpty();
const char* PathEmptyOrTooLong();
const char* NoQueryPathGiven();
const char* QueryNoResult();       // %s, %d: the error in words and number
const char* QueryAccessDenied();
const char* HolderListFailed();    // %s, %d: the error in words and number

// --- engine: ending a process ---------------------------------------------
const char* KillRefusedCritical();
const char* KillRefusedSelf();
const char* KillRefusedOwnChild();  // %u: PID
const char* KillStillRunning();     // %u: PID, %d: seconds waited
const char* KillAccessDenied();     // %u: PID
const char* KillOpenFailed();       // %u: PID, %s, %d: the error in words and number
const char* KillFailed();           // %s, %d: the error in words and number
// Letting a process go in steps (--end-pid, the window's "请求退出").
const char* EndStillRunning();      // %u: PID, %u: grace ms
const char* EndedByWindows();       // %u: PID
const char* EndedByTerminate();     // %u: PID
const char* EndedByKill();          // %u: PID
const char* EndedBeforeSteps();     // %u: PID

// --- engine: labels of a holder -------------------------------------------
const char* Unknown();
const char* AppTypeMainWindow();
const char* AppTypeOtherWindow();
const char* AppTypeService();
const char* AppTypeExplorer();
const char* AppTypeConsole();
const char* AppTypeCritical();
const char* AppTypeOrdinary();
const char* AppTypeSystemOrService();
const char* AppTypeUnknown();
const char* SourceBothViews();
const char* SourceRestartManager();
const char* SourceHandleView();
const char* AccessGenericRead();
const char* AccessGenericWrite();
const char* AccessGenericAll();
const char* AccessRead();
const char* AccessWrite();
const char* AccessAppend();
const char* AccessExecute();
const char* AccessWriteAttributes();
const char* AccessDelete();
const char* AccessSynchronize();
const char* AccessPathOnly();

// --- how a holder holds its object, and its locks ---------------------------
const char* HowModeRead();
const char* HowModeWrite();
const char* HowModeReadWrite();
const char* HowModeAppend();
const char* HowModePathOnly();
const char* HowDescriptorsDetail();   // before the descriptors, one detail line
const char* HowMapped();
const char* HowMappedDetail();        // before the kinds of mapping, one detail line
const char* HowMappedCode();
const char* HowMappedLibrary();
const char* HowMappedData();
const char* HowCwd();
const char* HowRoot();
const char* HowExe();
const char* HowSocket();
const char* HowSocketDetail();
const char* HowDeleted();
const char* HowDeletedDetail();
const char* HowListSeparator();       // between the pieces of a short text
const char* LockPrefix();             // before the locks
const char* LockRead();
const char* LockWrite();
const char* LockWholeFile();
const char* LockRange();              // %llu: first byte, %llu: last byte
const char* LockRangeToEnd();         // %llu: first byte
const char* LockSeparator();          // between two locks
const char* ReportHowLabel();         // the text report's line of how a holder holds
const char* ResultTableHowHeader();   // the copied table's last column

// --- command line: argument errors ----------------------------------------
// Whole lines, "[错误] " and the line end included.
const char* OptionPathMissingValue();
const char* OptionTooManyPaths();
const char* OptionTimeoutMissingValue();
const char* OptionTimeoutOutOfRange();
const char* OptionKillPidMissingValue();
const char* OptionKillPidInvalid();
const char* OptionUnknownStart();  // followed by the argument and a line end
const char* KillWithPath();
const char* KillNeedsYes();  // two lines
const char* NoPathOption();  // followed by a blank line and the usage
const char* StdoutWriteFailed();
const char* OutOfMemoryLine();
// Waiting until free and letting go in steps.
const char* OptionEndPidMissingValue();
const char* OptionEndPidInvalid();
const char* OptionGraceMissingValue();
const char* OptionGraceOutOfRange();
const char* KillAndEndTogether();
const char* EndWithPath();

// --- command line: usage --------------------------------------------------
// The descriptions are aligned for a terminal that shows each Chinese
// character two columns wide.
const char* CommandLineUsage();
// The usage text of the Windows build (its options only, the .exe name).
const char* CommandLineUsageWindows();

// --- command line: the report ---------------------------------------------
const char* ErrorPrefix();           // "[错误] ", before a failure message
const char* ProcessEnded();          // %d: PID
const char* ReportPathLabel();       // before a target path and a holder's image path
const char* ReportOwnersLine();      // %d: processes, %d: records; line end included
const char* ReportNoOwners();        // line end included
const char* ReportCoverageNote();    // %d: processes not looked into; line end included
const char* ReportUnknownProcess();
const char* ReportObjectLabel();
const char* ReportTypeLabel();
const char* ReportRestartableLabel();
const char* ReportStartedLabel();
const char* ReportSourceLabel();
const char* ReportHandleLabel();     // before the handle type, and the handle statistics
const char* ReportHandleCountEnd();  // after the number of handles
const char* ReportServiceLabel();
const char* ReportUnreadable();
const char* Yes();
const char* No();
const char* ReportTimingLine();      // %lu: total, per-file view, descriptor scan ms; blank line before
const char* ReportHandleStatsLine();  // %d x5: counts, %s: ReportHandleScanTimedOut or ""
const char* ReportHandleScanTimedOut();
const char* ReportHandleScanUnavailable();  // line end included
// The same two lines in the Windows build, which names Restart Manager.
const char* ReportTimingLineWindows();
const char* ReportHandleScanUnavailableWindows();
// Waiting until free and letting go in steps; line ends included.
const char* WaitTimedOutLine();      // %u: ms waited
const char* EndStepWindowsLine();    // %u: PID, %d: windows asked
const char* EndStepTerminateLine();  // %u: PID
const char* EndStepKillLine();       // %u: PID
const char* EndForceHintLine();

// --- command line: no window ----------------------------------------------
const char* WindowUnavailableStart();
const char* NoDisplayNamed();
const char* DisplayConnectFailedStart();  // followed by the displays named
const char* DisplayListSeparator();
const char* DisplayConnectFailedEnd();
const char* WindowUnavailableHint();      // line end included
// The whole line of a build without a window face (the Windows build).
const char* WindowFaceNotInBuild();

// --- UI service -----------------------------------------------------------
const char* UiNotUiCommand();
const char* UiUnknownSubcommand();
const char* UiConfigSetUsage();
const char* UiConfigUnknownKey();
const char* UiIncludeHandlesNeedsFlag();
const char* UiHandleTimeoutNeedsPositive();
const char* UiSettingsWriteFailed();
const char* UiConfigOperations();
const char* UiNothingToCopy();
const char* UiMissingPid();
const char* UiMissingPath();
const char* UiProcessProtected();
const char* UiCloseRequestsSent();  // %d: windows asked
const char* UiNoWindowToClose();
const char* UiKillFailed();
const char* UiEndFailed();
const char* UiRevealRefused();
const char* UiRevealNoResponse();
const char* UiNoPathsGiven();
const char* UiQueryFailed();
const char* UiReplyTooLarge();
const char* ResultTableHeader();    // tab-separated, line end included
const char* ResultTableUnknownName();
// The result table's column widths.
const char* UiColumnWidthNeedsPositive();

// --- window core ----------------------------------------------------------
const char* DefaultWindowTitle();
const char* AllFilesFilterName();
const char* MatchingFilesFilterStart();  // followed by the pattern and ")"
const char* PageResourceMissing();
const char* TaskCanceled();
const char* TaskTimedOut();
const char* TaskShuttingDown();
const char* TaskNoThread();
const char* MediaPathMissing();
const char* MediaNotReady();

// --- read by scripts: never translated ------------------------------------
// Values of the --json document and the --ui replies that scripts compare
// or store: they stay the same in every language. A text that also serves a
// report line has its translated twin of the same name above.
namespace untranslated {

const char* NoValidQueryPath();
const char* PathUnresolvable();
const char* PathTooLong();
const char* PathInaccessible();
const char* PathNotFound();
const char* PathEmpty();
const char* PathEmptyOrTooLong();
const char* NoQueryPathGiven();
const char* QueryNoResult();
const char* QueryAccessDenied();
const char* HolderListFailed();
const char* KillRefusedCritical();
const char* KillRefusedSelf();
const char* KillRefusedOwnChild();
const char* KillStillRunning();
const char* KillAccessDenied();
const char* KillOpenFailed();
const char* KillFailed();
const char* Unknown();
const char* EndStillRunning();
const char* AppTypeMainWindow();
const char* AppTypeOtherWindow();
const char* AppTypeService();
const char* AppTypeServiceWindows();  // the label of a service in the Windows build
const char* AppTypeExplorer();
const char* AppTypeConsole();
const char* AppTypeCritical();
const char* AppTypeOrdinary();
const char* AppTypeSystemOrService();
const char* AppTypeUnknown();
const char* SourceBothViews();
const char* SourceRestartManager();
const char* SourceHandleView();
const char* AccessGenericRead();
const char* AccessGenericWrite();
const char* AccessGenericAll();
const char* AccessRead();
const char* AccessWrite();
const char* AccessAppend();
const char* AccessExecute();
const char* AccessWriteAttributes();
const char* AccessDelete();
const char* AccessSynchronize();
const char* AccessPathOnly();
// Volume kinds of the --ui drives reply (only there, so no twin).
const char* VolumeRemovable();
const char* VolumeLocalDisk();
const char* VolumeNetwork();
const char* VolumeOptical();
const char* VolumeRamDisk();
const char* VolumeOther();
// The source values of the --json document (the window and the reports show
// SourceBothViews and SourceRestartManager).
const char* JsonSourceBothViews();
const char* JsonSourceFileView();
// What an error number means (base/error_meaning.h picks one by number).
const char* ErrorFileNotFound();
const char* ErrorPathNotFound();
const char* ErrorAccessDenied();
const char* ErrorNotEnoughMemory();
const char* ErrorInvalidParameter();
const char* ErrorNameTooLong();
const char* ErrorMoreData();
const char* ErrorIoDevice();
const char* ErrorInterrupted();
const char* ErrorNoDeviceOrAddress();
const char* ErrorBadDescriptor();
const char* ErrorTryAgain();
const char* ErrorBusy();
const char* ErrorNoDevice();
const char* ErrorSystemFileTable();
const char* ErrorProcessFileTable();
const char* ErrorNotSupported();
const char* ErrorSymlinkLoop();
const char* ErrorNotConnected();
const char* ErrorTimedOut();
const char* ErrorHostUnreachable();
const char* ErrorStaleHandle();
const char* ErrorRemoteIo();
const char* ErrorCanceled();
const char* ErrorUnknown();

}  // namespace untranslated

// --- The window ---

const char* StartingSubtitle();         // 正在启动，请稍候…
const char* WebRuntimeMissing();        // 未检测到 WebKitGTK 运行时。…
const char* MediaChannelNotReady();     // 媒体通道尚未就绪

// --- closing a holder's windows on this desktop ---
const char* UiWindowsUnreachable();  // no X11 display could be reached

// --- language ---------------------------------------------------------------
// Set once at start (both faces, before any thread); Chinese until then.
void SetLanguage(Language language);
Language CurrentLanguage();

// A text made from the untranslated section (a label, a failure message,
// possibly with its values filled in) in the current language: the values
// are carried over into the translation. A text the catalogue does not know
// comes back unchanged.
std::string Translated(std::string_view recorded);

}  // namespace quarrow::messages
