/*
 * Carries HTTP requests from any calling thread to libcurl on a single worker thread and hands
 * back each result. Callers only append to a queue under `queue_mutex` and wake the worker; `run`
 * then takes the queue, `start` sets up a libcurl handle per job, the libcurl callbacks fill the
 * job's result, and `finish` passes that result to the completion. The `active` list and the
 * transfers in it belong to the worker alone, so they need no lock. The multi handle is likewise
 * driven by the worker, and other threads may only call `curl_multi_wakeup` on it while the worker
 * runs.
 */
#include "http_client.h"

#include <curl/curl.h>
#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "trace.h"

namespace pellam::bridge {

std::string proxy_override(const std::string& scheme,
                           const std::function<const char*(const char*)>& getenv) {
  // libcurl reads http_proxy but never HTTP_PROXY; every other variable it
  // reads in both cases.
  if (scheme != "http" || getenv("http_proxy") != nullptr) return "";
  // Reached only for plain http with `http_proxy` unset. A lower-case variable that is set but
  // empty still counts as set, so it wins over the upper-case one.
  const char* upper = getenv("HTTP_PROXY");
  return upper ? upper : "";
}

namespace {

struct CurlSlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, CurlSlistDeleter>;

struct EasyDeleter {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;

// One job from queue to completion. It lives on the heap and must keep its address while in
// flight, because libcurl holds raw pointers to it for the callbacks and to its request body and
// header list.
struct Transfer {
  HttpRequest request;
  HttpCompletion done;
  bool clear_cookies_after = false;
  EasyPtr easy;
  SlistPtr headers;
  std::string url;
  HttpResult result;
};

size_t on_header(char* data, size_t size, size_t count, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  auto& lines = t->result.header_lines;
  if (line.starts_with("HTTP/")) {
    lines.clear();  // a new answer begins (after an interim 1xx)
  } else if (line.empty()) {
    // end of this header block
  } else if ((line.front() == ' ' || line.front() == '\t') && !lines.empty()) {
    lines.back() += ' ';
    line.remove_prefix(line.find_first_not_of(" \t"));
    lines.back() += line;
  } else {
    lines.emplace_back(line);
  }
  // libcurl takes any other count as a write error and aborts the transfer.
  return size * count;
}

// Asks the kernel to back the whole 2 MiB stretches of a large buffer with
// huge pages: a body of megabytes is written into fresh memory, and faulting
// it in 4 KiB at a time costs more than receiving it (several times more on a
// virtual machine). Only advice: where huge pages are off, nothing changes.
void advise_huge_pages(std::string& buffer) {
  // The start is rounded up and the end down to 2 MiB, so only whole huge pages inside the buffer
  // are advised. A 4 MiB buffer starting at 3 MiB gives first = 4 MiB and last = 6 MiB, hence one
  // page; a buffer that spans no whole page gives last <= first and no call.
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  std::uintptr_t last = (begin + buffer.capacity()) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

size_t on_body(char* data, size_t size, size_t count, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  std::string& body = t->result.body;
  if (body.empty()) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(t->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0) {
      body.reserve(static_cast<size_t>(length));
      if (body.capacity() >= (size_t{4} << 20)) advise_huge_pages(body);
    }
  }
  body.append(data, size * count);
  return size * count;
}

std::once_flag g_curl_init;

}  // namespace

struct HttpClient::Impl {
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  std::string ca_file;
  // One mutex per kind of shared data, indexed by the `curl_lock_data` value libcurl passes to the
  // lock callbacks.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;

  std::mutex queue_mutex;
  std::vector<std::unique_ptr<Transfer>> queue;  // nullptr entries: clear cookies
  bool stopping = false;

  std::vector<std::unique_ptr<Transfer>> active;  // worker thread only
  std::thread worker;

  static void lock_cb(CURL*, curl_lock_data data, curl_lock_access, void* userp) {
    static_cast<Impl*>(userp)->share_locks[data].lock();
  }
  static void unlock_cb(CURL*, curl_lock_data data, void* userp) {
    static_cast<Impl*>(userp)->share_locks[data].unlock();
  }

  // Cookies can only be erased through an easy handle, so a temporary one is attached to the
  // share; "ALL" then empties the jar that every transfer uses.
  void clear_jar() {
    EasyPtr e(curl_easy_init());
    if (!e) return;
    curl_easy_setopt(e.get(), CURLOPT_SHARE, share);
    curl_easy_setopt(e.get(), CURLOPT_COOKIELIST, "ALL");
  }

  // Configures the handle and adds it to the multi handle; nothing is sent until `run` next calls
  // `curl_multi_perform`. On false the caller must still call `finish`, or the completion would
  // never run.
  bool start(Transfer& t) {
    t.easy.reset(curl_easy_init());
    if (!t.easy) return false;
    CURL* e = t.easy.get();
    const HttpRequest& r = t.request;
    t.url = r.url.request_url();
    bool ok = curl_easy_setopt(e, CURLOPT_URL, t.url.c_str()) == CURLE_OK;
    // Send the path exactly as joined; libcurl must not rework it.
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // in-memory cookie engine
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    // Keeps libcurl from using signals, which are unsuitable in a process with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);

    std::string proxy = proxy_override(r.url.scheme, [](const char* n) { return std::getenv(n); });
    if (!proxy.empty()) curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());

    curl_slist* list = nullptr;
    auto add = [&list](const std::string& line) {
      // On failure `curl_slist_append` returns null and leaves the old list intact, so `list` is
      // replaced only by a non-null result; otherwise the earlier entries would leak.
      if (curl_slist* l = curl_slist_append(list, line.c_str())) list = l;
    };
    bool has_content_type = false;
    for (const auto& [name, value] : r.headers) {
      if (name == "content-type") has_content_type = true;
      // "name;" is libcurl's way of sending a header with an empty value.
      add(value.empty() ? name + ";" : name + ": " + value);
    }
    // No interim 100-continue round trip, and no form content type of
    // libcurl's own for bodies the page did not type.
    add("Expect:");
    if (!has_content_type) add("Content-Type:");
    // libcurl does not copy the header list, so the transfer owns it until the handle is gone.
    t.headers.reset(list);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

    // POST, PUT and PATCH take the body path even without a body, so they announce a length of
    // zero.
    bool wants_body = r.has_body || r.method == "POST" || r.method == "PUT" || r.method == "PATCH";
    if (wants_body) {
      // The explicit size lets the body hold zero bytes. `CURLOPT_POSTFIELDS` does not copy, so
      // `r.body` must stay unchanged until the transfer ends.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
    } else {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    // The options above already imply POST with a body and GET without one; other combinations
    // need the method spelled out. A bodiless DELETE is set up as a GET and renamed, and a GET
    // with a body is set up as a POST and renamed.
    if (r.method != "POST" || !wants_body) {
      if (r.method != "GET" || wants_body) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    return ok && curl_multi_add_handle(multi, e) == CURLM_OK;
  }

  // `easy` is null when the job never got a handle, for instance because the client was stopping;
  // `clear_jar` then does the emptying the caller asked for.
  void finish(Transfer& t, bool ok) {
    if (t.easy) {
      curl_multi_remove_handle(multi, t.easy.get());
      if (ok) curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &t.result.status);
      // Must come before the handle is released and before `done`, so that a request sent from the
      // completion starts after the jar was emptied.
      if (t.clear_cookies_after) curl_easy_setopt(t.easy.get(), CURLOPT_COOKIELIST, "ALL");
      t.easy.reset();
    } else if (t.clear_cookies_after) {
      clear_jar();
    }
    t.result.ok = ok && t.result.status > 0;
    // A transfer that broke off may have left part of an answer, which must not reach the
    // completion.
    if (!t.result.ok) {
      t.result.body.clear();
      t.result.header_lines.clear();
    }
    try {
      t.done(std::move(t.result));
    } catch (...) {
      // A completion must not take the worker down with it.
    }
  }

  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> jobs;
      bool stop;
      {
        // The lock covers only the swap, so a completion running on this thread may call `send`
        // without deadlock.
        std::lock_guard lock(queue_mutex);
        jobs.swap(queue);
        stop = stopping;
      }
      if (!jobs.empty()) trace_mark("worker.woke");
      for (auto& job : jobs) {
        if (!job) {
          clear_jar();
        } else if (stop || !start(*job)) {
          finish(*job, false);
        } else {
          // Moving the pointer leaves the Transfer where it is, so the addresses given to libcurl
          // stay valid.
          active.push_back(std::move(job));
        }
      }
      if (stop) {
        for (auto& t : active) finish(*t, false);
        active.clear();
        return;
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        // Copied now because `msg` is no longer valid once `finish` removes the handle.
        CURLcode code = msg->data.result;
        trace_mark("worker.transfer_done");
        for (auto it = active.begin(); it != active.end(); ++it) {
          if (it->get() == t) {
            std::unique_ptr<Transfer> owned = std::move(*it);
            active.erase(it);
            finish(*owned, code == CURLE_OK);
            break;
          }
        }
      }
      // A wakeup sent before this call is remembered and ends the poll at once, so a job queued
      // since the swap does not wait out the 1000 ms.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
};

HttpClient::HttpClient(std::string ca_file) : impl_(std::make_unique<Impl>()) {
  impl_->ca_file = std::move(ca_file);
  CURLcode init = CURLE_OK;
  std::call_once(g_curl_init, [&] { init = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (init != CURLE_OK) throw std::runtime_error(curl_easy_strerror(init));
  impl_->multi = curl_multi_init();
  impl_->share = curl_share_init();
  // The destructor does not run when a constructor throws, and `Impl` holds raw handles, so
  // whichever one was created is released here.
  if (!impl_->multi || !impl_->share) {
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
    if (impl_->share) curl_share_cleanup(impl_->share);
    throw std::runtime_error("libcurl could not create its handles");
  }
  CURLSH* sh = impl_->share;
  curl_share_setopt(sh, CURLSHOPT_LOCKFUNC, &Impl::lock_cb);
  curl_share_setopt(sh, CURLSHOPT_UNLOCKFUNC, &Impl::unlock_cb);
  curl_share_setopt(sh, CURLSHOPT_USERDATA, impl_.get());
  curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  // Started last, since the worker uses the multi and share handles straight away.
  impl_->worker = std::thread([impl = impl_.get()] { impl->run(); });
}

// The worker is joined before the handles it uses are freed, and the share goes last because
// transfers refer to it. Must not run on the worker thread, as from a completion, since a thread
// cannot join itself.
HttpClient::~HttpClient() {
  {
    std::lock_guard lock(impl_->queue_mutex);
    impl_->stopping = true;
  }
  curl_multi_wakeup(impl_->multi);
  impl_->worker.join();
  curl_multi_cleanup(impl_->multi);
  curl_share_cleanup(impl_->share);
}

void HttpClient::send(HttpRequest request, HttpCompletion done, bool clear_cookies_after) {
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  t->done = std::move(done);
  t->clear_cookies_after = clear_cookies_after;
  {
    std::lock_guard lock(impl_->queue_mutex);
    impl_->queue.push_back(std::move(t));
  }
  curl_multi_wakeup(impl_->multi);
}

void HttpClient::clear_cookies() {
  {
    std::lock_guard lock(impl_->queue_mutex);
    impl_->queue.push_back(nullptr);
  }
  curl_multi_wakeup(impl_->multi);
}

}  // namespace pellam::bridge
