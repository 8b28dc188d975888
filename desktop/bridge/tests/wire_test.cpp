/*
 * Checks the JSON forms that cross between the page and the bridge: requests are decoded from it,
 * responses are written to it and read back. Decoding tests pin down which input is accepted and
 * which message a DecodeError carries. Encoding tests compare exact text, since the order of
 * members is part of the expected output. Response bodies travel as base64, so the codec's own
 * tests at the end support the response tests before them.
 */
#include <gtest/gtest.h>

#include "commands.h"
#include "wire.h"

namespace pellam::bridge {
namespace {

using nlohmann::json;

TEST(ApiRequestDecode, MinimalRequestHasNoHeadersAndNoBody) {
  // A null body means the same as none, and unknown members are ignored. The method stays "get"
  // here; decoding does not change its case.
  for (const char* text : {R"({"method":"get","path":"/api/me"})",
                           R"({"method":"get","path":"/api/me","body":null})",
                           R"({"method":"get","path":"/api/me","extra":[1,2],"headers":{}})"}) {
    SCOPED_TRACE(text);
    auto r = decode_api_request_args(json{{"request", json::parse(text)}});
    EXPECT_EQ(r.method, "get");
    EXPECT_EQ(r.path, "/api/me");
    EXPECT_TRUE(r.headers.empty());
    EXPECT_FALSE(r.body.has_value());
  }
}

TEST(ApiRequestDecode, ReadsBodiesAndParts) {
  // An empty file type is accepted when the member is present; the rejection table below shows
  // that leaving it out is an error.
  auto r = json::parse(R"({"method":"POST","path":"/p","headers":{"Accept":"x"},
    "body":{"kind":"form","parts":[
      {"kind":"field","name":"a","value":"b","ignored":1},
      {"kind":"file","name":"f","filename":"n.txt","type":"","data":"aGk="}]}})")
               .get<ApiRequest>();
  EXPECT_EQ(r.headers.at("Accept"), "x");
  const auto& parts = std::get<FormBody>(*r.body).parts;
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(std::get<FormField>(parts[0]).value, "b");
  EXPECT_EQ(std::get<FormFile>(parts[1]).filename, "n.txt");

  auto j = json::parse(R"({"method":"POST","path":"/p","body":{"kind":"json","text":"{}"}})");
  EXPECT_EQ(std::get<JsonBody>(*j.get<ApiRequest>().body).text, "{}");
}

TEST(ApiRequestDecode, RejectsMalformedWithItsOwnMessage) {
  struct Case {
    const char* args;
    const char* message_part;
  };
  // Member names and kinds are matched with their case, so "Method" counts as missing and "JSON"
  // as unknown. Null headers are an error, although a null body is not.
  const Case cases[] = {
      {R"(null)", "expected an object"},
      {R"({})", "missing member `request`"},
      {R"({"request":{"path":"/a"}})", "missing member `method`"},
      {R"({"request":{"method":"GET"}})", "missing member `path`"},
      {R"({"request":{"method":1,"path":"/a"}})", "`method` must be a string"},
      {R"({"request":{"method":"GET","path":"/a","headers":null}})", "`headers` must be an object"},
      {R"({"request":{"method":"GET","path":"/a","headers":{"a":1}}})", "header `a`"},
      {R"({"request":{"method":"GET","path":"/a","body":{"kind":"JSON","text":""}}})",
       "unknown kind `JSON`"},
      {R"({"request":{"method":"GET","path":"/a","body":{"kind":"json"}}})", "missing member `text`"},
      {R"({"request":{"method":"GET","path":"/a","body":{"kind":"form","parts":{}}}})",
       "`parts` must be an array"},
      {R"({"request":{"method":"GET","path":"/a","body":{"kind":"form","parts":[{"kind":"blob"}]}}})",
       "unknown kind `blob`"},
      {R"({"request":{"method":"GET","path":"/a","body":{"kind":"form","parts":[
          {"kind":"file","name":"f","filename":"x","data":""}]}}})",
       "missing member `type`"},
      {R"({"request":{"Method":"GET","path":"/a"}})", "missing member `method`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    try {
      decode_api_request_args(json::parse(c.args));
      // Reached when nothing was thrown. An exception of another type is not caught here and fails
      // the test as well.
      ADD_FAILURE() << "decoded";
    } catch (const DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

TEST(ApiRequestCodec, RoundTrips) {
  ApiRequest r{"PATCH", "/api/x?y=1", {{"content-type", "text/plain"}},
               FormBody{{FormField{"a", "b"}, FormFile{"f", "x.bin", "application/pdf", "AAEC"}}}};
  ApiRequest back = json(r).get<ApiRequest>();
  // Compares the JSON forms, which cover the method, path, headers and both kinds of part.
  EXPECT_EQ(json(back), json(r));
}

TEST(ApiResponseCodec, WritesMembersInWireOrderAndRoundTrips) {
  ApiResponse r{200, "OK", {{"set-cookie", "a=1"}, {"set-cookie", "b=\"2\""}}, "hi"};
  std::string text = response_json_text(r);
  // The text is compared whole, so a change in member order or spacing fails. The body "hi"
  // appears as "aGk=".
  EXPECT_EQ(text,
            R"({"status":200,"statusText":"OK","headers":[["set-cookie","a=1"],["set-cookie","b=\"2\""]],"body":"aGk="})");
  EXPECT_EQ(json::parse(text).get<ApiResponse>(), r);
  // The head the shell sends beside the body's bytes is the same text without the body.
  EXPECT_EQ(
      response_head_json_text(r),
      R"({"status":200,"statusText":"OK","headers":[["set-cookie","a=1"],["set-cookie","b=\"2\""]]})");
  // The library's ordered objects keep the same order; its plain ones sort.
  EXPECT_EQ(json_text(nlohmann::ordered_json(r)), text);
  // A plain json object sorts its keys, which puts "body" ahead of "headers" and "status"; code
  // that needs the wire order cannot go through it.
  EXPECT_EQ(json(r).begin().key(), "body");
  EXPECT_EQ(outcome_value_json(CommandOutcome::answered(r)), text);
  // A command that finishes without a response still has a JSON value, the literal null.
  EXPECT_EQ(outcome_value_json(CommandOutcome::done()), "null");
}

TEST(ApiResponseCodec, BadUtf8InAHeaderStillGivesValidJsonInWireOrder) {
  // The header filter keeps such bytes out today; the writer must not depend on it.
  ApiResponse r{200, "OK", {{"x-name", "caf\xc3"}, {"x-ok", "plain"}}, "hi"};
  // Both writers are held to the same result, so neither may throw on the bad byte or pass it
  // through.
  for (const std::string& text : {response_json_text(r), json_text(nlohmann::ordered_json(r))}) {
    SCOPED_TRACE(text);
    json back = json::parse(text);  // throws on invalid UTF-8
    // \xc3 opens a two-byte sequence that never comes, so it is replaced by U+FFFD, whose UTF-8
    // bytes are ef bf bd. The valid letters before it stay.
    EXPECT_EQ(back["headers"][0][1], "caf\xef\xbf\xbd");
    EXPECT_EQ(back["headers"][1][1], "plain");
    EXPECT_TRUE(text.starts_with(R"({"status":200,"statusText":"OK","headers":)")) << text;
  }
  EXPECT_EQ(json::parse(json_text(json{{"note", "\xff"}}))["note"], "\xef\xbf\xbd");
}

TEST(ApiResponseCodec, AnyBodyBytesComeBackExactlyThroughBase64) {
  // Bytes JSON would have to escape or could not hold, and every tail length.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Base64 works in groups of three bytes, so the lengths cover remainders 0, 1 and 2; the
  // 256-byte body leaves 1. The body with a zero byte needs its length given.
  const std::string bodies[] = {"",    "a\"b", "line\nbreak", "\xc3", std::string("\0x", 2), "ab",
                                "abc", all};
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.size());
    ApiResponse r{200, "OK", {}, body};
    std::string text = response_json_text(r);
    EXPECT_EQ(json::parse(text)["body"], base64_encode(body));
    EXPECT_EQ(json::parse(text).get<ApiResponse>(), r);
  }
  // The JSON form's body must be canonical base64.
  for (const char* bad : {"aGk", "a\"b", "aGl=", "aG=k"}) {
    SCOPED_TRACE(bad);
    json j{{"status", 200}, {"statusText", "OK"}, {"headers", json::array()}, {"body", bad}};
    EXPECT_THROW(j.get<ApiResponse>(), DecodeError);
  }
}

TEST(ApiResponseCodec, RejectsOutOfRangeStatus) {
  // A status that is too large must be refused rather than cut down to fit. The second case has a
  // header entry with a name but no value.
  EXPECT_THROW(json::parse(R"({"status":70000,"statusText":"","headers":[],"body":""})")
                   .get<ApiResponse>(),
               DecodeError);
  EXPECT_THROW(json::parse(R"({"status":200,"statusText":"","headers":[["a"]],"body":""})")
                   .get<ApiResponse>(),
               DecodeError);
}

TEST(Base64, EncodesRfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},       {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(base64_encode(plain), encoded);
    // Each vector is checked in both directions, the empty string included: it decodes to an empty
    // value, not to a failure.
    EXPECT_EQ(base64_decode(encoded), std::string(plain));
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(base64_decode(base64_encode(all)), all);
  // The bits of fb ff split into 62, 63 and 60, which are "+", "/" and "8". This proves the
  // standard alphabet, not the URL one with "-" and "_".
  EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
}

TEST(Base64, RejectsEverythingButCanonicalPaddedInput) {
  // One encoding per value is the rule: no missing padding, no whitespace, nothing after the
  // padding and no stray bits. "Zh==" would give the same byte as "Zg==", but h is 33, binary
  // 100001, and its four unused bits must be zero.
  for (const char* bad : {"Zg", "Zg=", "Zm8", "Z===", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "Zm-_",
                          "=Zm9", "Zg==Zg==", "Zm9vY===", "A"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(base64_decode(bad).has_value());
  }
}

}  // namespace
}  // namespace pellam::bridge
