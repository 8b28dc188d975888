#include "app.h"

#include <sys/socket.h>

#include <stdexcept>

#include "text.h"

namespace pellam {

App::App(Config cfg, std::vector<FaultRule> faults) : cfg_(std::move(cfg)), db_(cfg_.db_path) {
  faults_.set(std::move(faults));
  // A little room above the file limit for the multipart framing; the file
  // part itself is measured by the upload handler.
  server_.set_payload_max_length(cfg_.max_upload_bytes + 1024 * 1024);
  server_.set_keep_alive_max_count(1000);
  // SO_REUSEADDR only: a restart binds again while connections of the last
  // run (or of any other local server on this port) sit in TIME_WAIT, and a
  // second live server on the same port still fails to bind. The library's
  // default on Linux is SO_REUSEPORT alone, which gets both of these wrong.
  server_.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  api_ = std::make_unique<Api>(server_, db_, cfg_, faults_);
  register_auth_routes(*api_);
  register_case_routes(*api_);
  register_label_routes(*api_);
  register_constituent_routes(*api_);
  register_contact_routes(*api_);
  register_template_routes(*api_);
  register_dashboard_routes(*api_);

  if (cfg_.test_control) {
    auto loopback_only = [](const httplib::Request& req, httplib::Response& res) {
      if (req.remote_addr == "127.0.0.1" || req.remote_addr == "::1") return true;
      res.status = 403;
      res.set_content(error_body("forbidden", "Test control answers only on loopback.").dump(), kJson);
      return false;
    };
    server_.Get("/__test/faults", [this, loopback_only](const httplib::Request& req, httplib::Response& res) {
      if (!loopback_only(req, res)) return;
      res.set_content(json{{"faults", faults_.list()}}.dump(), kJson);
    });
    // Replaces the fault rules: {"faults": ["404:/api/crm/inbox/views", "500:PATCH /api/crm/cases/*"]}.
    server_.Post("/__test/faults", [this, loopback_only](const httplib::Request& req, httplib::Response& res) {
      if (!loopback_only(req, res)) return;
      auto body = json::parse(req.body, nullptr, false);
      if (body.is_discarded() || !body.is_object() || !body.contains("faults") || !body["faults"].is_array()) {
        res.status = 400;
        res.set_content(error_body("bad_request", "Send {\"faults\": [rules]}.").dump(), kJson);
        return;
      }
      std::vector<FaultRule> rules;
      for (auto& f : body["faults"]) {
        std::string err;
        auto rule = f.is_string() ? parse_fault(f.get<std::string>(), err) : std::nullopt;
        if (!rule) {
          res.status = 400;
          res.set_content(error_body("bad_fault", err.empty() ? "Faults are strings." : err).dump(), kJson);
          return;
        }
        rules.push_back(*rule);
      }
      faults_.set(std::move(rules));
      res.set_content(json{{"faults", faults_.list()}}.dump(), kJson);
    });
  }
}

int App::bind() {
  if (cfg_.port == 0) {
    int port = server_.bind_to_any_port(cfg_.listen);
    if (port <= 0) throw std::runtime_error("cannot listen on " + cfg_.listen);
    cfg_.port = port;
  } else if (!server_.bind_to_port(cfg_.listen, cfg_.port)) {
    throw std::runtime_error("cannot listen on " + cfg_.listen + ":" + std::to_string(cfg_.port) +
                             " (is the port taken?)");
  }
  return cfg_.port;
}

void App::run() { server_.listen_after_bind(); }

void App::stop() { server_.stop(); }

}  // namespace pellam
