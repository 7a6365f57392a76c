#include "host/gtk/media_server.h"

#include <libsoup/soup.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "base/owned_fd.h"
#include "host/gtk/media_listener.h"
#include "host/gtk/user_folders.h"
#include "host/media_folders.h"
#include "host/media_range.h"
#include "host/media_request.h"
#include "host/media_response.h"
#include "host/media_types.h"
#include "platform/fs.h"
#include "platform/served_files.h"

namespace quarrow::host {
namespace {

// Bytes read per step when a body is streamed; a transfer holds at most one
// chunk at a time.
constexpr uint64_t kStreamChunkBytes = 256 * 1024;

std::optional<std::string> RealPath(const std::string& path) {
  std::string real;
  int error = 0;
  if (!quarrow::platform::CanonicalPath(path, real, error)) return std::nullopt;
  return real;
}

std::string NewToken() { return quarrow::platform::RandomHex(16); }

// The answer to one file request, worked out away from the main loop. Its
// body is either a short fixed text or a part of the open file, which is
// streamed in chunks, never read whole.
struct FileAnswer {
  MediaResponseHead head;
  std::string body;  // a fixed body (the 404 text)
  quarrow::OwnedFd file;     // when valid, the body is bytes offset.. of this file
  uint64_t offset = 0;
  uint64_t length = 0;
};

FileAnswer AnswerFileRequest(const std::string& folder, const std::string& relative,
                             const std::optional<std::string>& rangeHeader, bool headOnly) {
  FileAnswer answer;
  answer.head = MediaNotFoundHead();
  answer.body = std::string(kMediaNotFoundBody);

  const std::string requested = JoinMediaPath(folder, relative);
  const std::optional<std::string> real = RealPath(requested);
  // A symbolic link may lead anywhere; only what lies inside the folder is
  // served.
  if (!real || !IsWithinFolder(*real, folder)) return answer;

  if (quarrow::platform::KindOfPath(*real) != quarrow::platform::PathKind::RegularFile) return answer;

  // O_NONBLOCK and O_NOFOLLOW: a name swapped for a pipe or a link since the
  // check can neither block the worker nor lead outside.
  int openError = 0;
  quarrow::OwnedFd file = quarrow::platform::OpenForServing(*real, openError);
  if (!file.valid()) {
    if (openError == ENOENT || openError == ELOOP) return answer;
    answer.head = MediaServerErrorHead();
    answer.body.clear();
    return answer;
  }
  const auto opened = quarrow::platform::FactsOfOpenFile(file.get());
  if (!opened || !opened->regular || !IsWithinFolder(opened->path, folder)) return answer;

  const uint64_t size = opened->size;
  // The type follows the name the page asked for, not a link's target.
  const std::string_view type = MediaContentType(requested);
  const RangePlan plan =
      PlanRange(rangeHeader ? ParseRangeHeader(*rangeHeader, size) : std::nullopt, size);

  answer.body.clear();
  switch (plan.answer) {
    case RangeAnswer::kUnsatisfiable:
      answer.head = MediaUnsatisfiableHead(size);
      return answer;
    case RangeAnswer::kPartial:
      answer.head = MediaPartialHead(type, plan.start, plan.end, size);
      answer.offset = plan.start;
      answer.length = plan.Length();
      break;
    case RangeAnswer::kWhole:
      answer.head = MediaOkHead(type, size);
      answer.length = size;
      break;
  }
  if (!headOnly && answer.length > 0) answer.file = std::move(file);
  return answer;
}

void ApplyHead(SoupServerMessage* msg, const MediaResponseHead& head) {
  soup_server_message_set_status(msg, static_cast<guint>(head.status), head.reason.c_str());
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  for (const auto& [name, value] : head.headers) {
    if (name == "Content-Length") {
      soup_message_headers_set_content_length(headers, static_cast<goffset>(std::stoull(value)));
    } else {
      soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
  }
}

void AppendBody(SoupServerMessage* msg, std::string body) {
  if (body.empty()) return;
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  soup_message_body_append_bytes(soup_server_message_get_response_body(msg), bytes);
  g_bytes_unref(bytes);
}

void AnswerNow(SoupServerMessage* msg, const MediaResponseHead& head, std::string_view body) {
  ApplyHead(msg, head);
  AppendBody(msg, std::string(body));
}

// One request whose answer needs the file system. It lives from the
// handler until the message is finished and no worker step is in flight.
struct Transfer {
  SoupServerMessage* msg = nullptr;  // reference held
  gulong finishedHandler = 0;
  gulong wroteChunkHandler = 0;
  bool finished = false;  // the message is done (answered or the client left)
  bool inFlight = false;  // a worker step is running

  // Inputs of the first step.
  std::string folder;
  std::string relative;
  std::optional<std::string> rangeHeader;
  bool headOnly = false;

  // Streaming state of the body.
  quarrow::OwnedFd file;
  uint64_t offset = 0;
  uint64_t remaining = 0;
  std::string chunk;
  bool chunkOk = false;

  FileAnswer answer;
};

void DestroyTransfer(Transfer* t) {
  if (t->finishedHandler != 0) g_signal_handler_disconnect(t->msg, t->finishedHandler);
  if (t->wroteChunkHandler != 0) g_signal_handler_disconnect(t->msg, t->wroteChunkHandler);
  g_object_unref(t->msg);
  delete t;
}

// Ends a streamed answer that cannot be completed: the connection is
// closed, so the client sees a cut body instead of wrong bytes.
void AbortTransfer(Transfer* t) {
  if (t->finishedHandler != 0) {
    g_signal_handler_disconnect(t->msg, t->finishedHandler);
    t->finishedHandler = 0;
  }
  if (GIOStream* stream = soup_server_message_steal_connection(t->msg)) {
    g_io_stream_close(stream, nullptr, nullptr);
    g_object_unref(stream);
  }
  DestroyTransfer(t);
}

void RunStep(Transfer* t, GTaskThreadFunc work, GAsyncReadyCallback done) {
  t->inFlight = true;
  GTask* task = g_task_new(nullptr, nullptr, done, t);
  g_task_set_task_data(task, t, nullptr);
  g_task_run_in_thread(task, work);
  g_object_unref(task);
}

// Takes the result of a worker step on the main loop. False when the
// transfer was destroyed because its message finished meanwhile.
bool StepReturned(Transfer* t) {
  t->inFlight = false;
  if (t->finished) {
    DestroyTransfer(t);
    return false;
  }
  return true;
}

void ReadNextChunk(Transfer* t);

void OnChunkRead(GObject*, GAsyncResult*, gpointer data) {
  auto* t = static_cast<Transfer*>(data);
  if (!StepReturned(t)) return;
  if (!t->chunkOk) {
    AbortTransfer(t);
    return;
  }
  t->offset += t->chunk.size();
  t->remaining -= t->chunk.size();
  AppendBody(t->msg, std::move(t->chunk));
  t->chunk.clear();
  soup_server_message_unpause(t->msg);
}

void ReadNextChunk(Transfer* t) {
  if (t->remaining == 0 || t->inFlight) return;
  RunStep(
      t,
      [](GTask*, gpointer, gpointer data, GCancellable*) {
        auto* job = static_cast<Transfer*>(data);
        const uint64_t length = job->remaining < kStreamChunkBytes ? job->remaining : kStreamChunkBytes;
        job->chunkOk = quarrow::platform::ReadExactlyAt(job->file.get(), job->offset, length, job->chunk);
      },
      OnChunkRead);
}

void OnFileAnswered(GObject*, GAsyncResult*, gpointer data) {
  auto* t = static_cast<Transfer*>(data);
  if (!StepReturned(t)) return;
  ApplyHead(t->msg, t->answer.head);
  if (t->answer.file.valid()) {
    // Written chunks are not kept: memory stays at one chunk per transfer.
    soup_message_body_set_accumulate(soup_server_message_get_response_body(t->msg), FALSE);
    t->file = std::move(t->answer.file);
    t->offset = t->answer.offset;
    t->remaining = t->answer.length;
    t->wroteChunkHandler = g_signal_connect_swapped(
        t->msg, "wrote-chunk", reinterpret_cast<GCallback>(+[](Transfer* self) { ReadNextChunk(self); }), t);
    ReadNextChunk(t);
  } else {
    AppendBody(t->msg, std::move(t->answer.body));
  }
  soup_server_message_unpause(t->msg);
}

void OnMessageFinished(Transfer* t) {
  t->finished = true;
  if (!t->inFlight) DestroyTransfer(t);
}

void StartFileAnswer(SoupServerMessage* msg, std::string folder, std::string relative,
                     std::optional<std::string> rangeHeader, bool headOnly) {
  auto* t = new Transfer;
  t->msg = SOUP_SERVER_MESSAGE(g_object_ref(msg));
  t->folder = std::move(folder);
  t->relative = std::move(relative);
  t->rangeHeader = std::move(rangeHeader);
  t->headOnly = headOnly;
  t->finishedHandler = g_signal_connect_swapped(
      msg, "finished", reinterpret_cast<GCallback>(+[](Transfer* self) { OnMessageFinished(self); }), t);
  soup_server_message_pause(msg);
  RunStep(
      t,
      [](GTask*, gpointer, gpointer data, GCancellable*) {
        auto* job = static_cast<Transfer*>(data);
        job->answer = AnswerFileRequest(job->folder, job->relative, job->rangeHeader, job->headOnly);
      },
      OnFileAnswered);
}

struct MapJob {
  std::string path;
  std::string currentDir;
  std::string folder;  // canonical folder to map; empty when it does not exist
};

// The file-system steps of mapping: absolute form, trailing separators
// dropped, existence, the folder of a file, then the canonical folder (so
// every spelling of one folder shares a key and link checks compare
// against the real location).
std::string FolderToMap(const std::string& path, const std::string& currentDir) {
  const std::string absolute = TrimTrailingSlashes(LexicalAbsolutePath(currentDir, path));
  const quarrow::platform::PathKind kind = quarrow::platform::KindOfPath(absolute);
  if (kind == quarrow::platform::PathKind::Missing) return {};
  const std::string folder = kind == quarrow::platform::PathKind::Directory ? absolute : ParentFolderOf(absolute);
  return RealPath(folder).value_or(std::string());
}

}  // namespace

struct MediaServer::State {
  explicit State(MediaConnectionLimits limits) : listener(limits) {}

  MediaListener listener;
  SoupServer* server = nullptr;
  std::string token;
  uint16_t port = 0;
  MediaFolderTable folders;

  std::string Origin() const {
    if (server == nullptr) return {};
    return "http://127.0.0.1:" + std::to_string(port) + "/" + token + "/";
  }

  void Handle(SoupServerMessage* msg) {
    SoupMessageHeaders* requestHeaders = soup_server_message_get_request_headers(msg);
    // Every connection carries one request: the listener owns accepting,
    // and the server library keeps connections only for listeners of its
    // own.
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
    const char* method = soup_server_message_get_method(msg);
    const bool headOnly = method == SOUP_METHOD_HEAD;
    if (method != SOUP_METHOD_GET && !headOnly) {
      MediaResponseHead head{405, "Method Not Allowed", {{"Allow", "GET, HEAD"}, {"Content-Length", "0"},
                                                        {"Access-Control-Allow-Origin", "*"}}};
      ApplyHead(msg, head);
      return;
    }

    GUri* uri = soup_server_message_get_uri(msg);
    std::string pathAndQuery = g_uri_get_path(uri);
    if (const char* query = g_uri_get_query(uri)) {
      pathAndQuery += '?';
      pathAndQuery += query;
    }
    const MediaRequestTarget target = ParseMediaRequestPath(pathAndQuery, token);
    const std::string* folder = target.valid ? folders.FolderOf(target.key) : nullptr;
    if (folder == nullptr) {
      AnswerNow(msg, MediaNotFoundHead(), kMediaNotFoundBody);
      return;
    }

    std::optional<std::string> range;
    if (const char* value = soup_message_headers_get_one(requestHeaders, "Range")) range = value;
    // The ranges are answered here; the server library must not turn a
    // whole-file answer into a partial one on its own.
    soup_message_headers_remove(requestHeaders, "Range");
    StartFileAnswer(msg, *folder, target.relativePath, std::move(range), headOnly);
  }

  void Shutdown() {
    folders.Clear();
    listener.Close();
    if (server != nullptr) {
      soup_server_remove_handler(server, nullptr);
      soup_server_disconnect(server);
      g_object_unref(server);
      server = nullptr;
    }
    token.clear();
    port = 0;
  }
};

MediaServer::MediaServer(MediaConnectionLimits limits) : state_(std::make_shared<State>(limits)) {}

MediaServer::~MediaServer() { state_->Shutdown(); }

bool MediaServer::Start() {
  State& s = *state_;
  if (s.server != nullptr) return true;
  s.token = NewToken();
  if (s.token.empty()) return false;

  // raw-paths: the request path arrives as sent and is percent-decoded
  // exactly once, by ParseMediaRequestPath.
  s.server = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "raw-paths", TRUE, nullptr));
  soup_server_add_handler(
      s.server, nullptr,
      [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
        static_cast<State*>(data)->Handle(msg);
      },
      &s, nullptr);
  s.port = s.listener.Listen(s.server);
  if (s.port == 0) {
    s.Shutdown();
    return false;
  }
  return true;
}

bool MediaServer::IsRunning() const { return state_->server != nullptr; }

uint16_t MediaServer::Port() const { return state_->port; }

std::string MediaServer::Origin() const { return state_->Origin(); }

void MediaServer::Stop() { state_->Shutdown(); }

void MediaServer::MapFolder(std::string path, MapDone done) {
  // Every outcome, an empty path included, is answered on the main loop.
  struct Pending {
    std::weak_ptr<State> state;
    MapDone done;
    MapJob job;
  };
  auto* pending = new Pending{state_, std::move(done), MapJob{std::move(path), CurrentFolder(), {}}};
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        const std::shared_ptr<State> state = p->state.lock();
        if (!state) return;
        MediaMapResult result;
        if (p->job.path.empty()) {
          result.message = std::string(kMediaPathEmpty);
        } else if (p->job.folder.empty()) {
          result.message = std::string(kMediaPathMissing);
        } else if (std::string key = state->folders.KeyOf(p->job.folder); !key.empty()) {
          result.ok = true;
          result.baseUrl = state->Origin() + key + "/";
        } else if (state->server == nullptr) {
          result.message = std::string(kMediaNotReady);
        } else {
          result.ok = true;
          result.baseUrl = state->Origin() + state->folders.Add(p->job.folder) + "/";
        }
        if (p->done) p->done(result);
      },
      pending);
  g_task_set_task_data(task, pending, nullptr);
  g_task_run_in_thread(task, [](GTask*, gpointer, gpointer data, GCancellable*) {
    auto* p = static_cast<Pending*>(data);
    if (!p->job.path.empty()) p->job.folder = FolderToMap(p->job.path, p->job.currentDir);
  });
  g_object_unref(task);
}

}  // namespace quarrow::host
