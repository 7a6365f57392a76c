#include "host/gtk/task_result_relay.h"

#include <string>

namespace quarrow::host {

struct TaskResultRelay::Pending {
  TaskResultRelay* relay;
  guint source;  // written under the relay's lock
  detail::TaskResult result;
  bool served;  // result.out is fetched by address
  std::string start;  // the reply's start, sent ahead of the served rest
};

void TaskResultRelay::Post(detail::TaskResult result) {
  // Made fit to serve here, off the main loop.
  const bool served = ServedByAddress(result.out);
  std::string start;
  if (served) {
    result.out = ServableReplyText(std::move(result.out));
    const std::size_t startEnd = ReplyStartEnd(result.out);
    start = result.out.substr(0, startEnd);
    result.out.erase(0, startEnd);
  }
  auto* pending = new Pending{this, 0, std::move(result), served, std::move(start)};
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        {
          const std::lock_guard<std::mutex> guard(p->relay->lock_);
          p->relay->sources_.erase(p->source);
        }
        if (p->served) {
          const std::string address = p->relay->replies_.Keep(std::move(p->result.out));
          p->relay->deliver_(ServedResultMessageJson(p->result, address, p->start));
        } else {
          p->relay->deliver_(ResultMessageJson(p->result));
        }
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer data) { delete static_cast<Pending*>(data); });
  {
    // The callback may run as soon as the source is attached; it waits for
    // this lock, so it finds its id recorded.
    const std::lock_guard<std::mutex> guard(lock_);
    pending->source = g_source_attach(source, nullptr);
    sources_.insert(pending->source);
  }
  g_source_unref(source);
}

void TaskResultRelay::DropPending() {
  std::unordered_set<guint> left;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    left.swap(sources_);
  }
  for (const guint id : left) g_source_remove(id);  // the destroy notify frees the result
  replies_.Clear();
}

}  // namespace quarrow::host
