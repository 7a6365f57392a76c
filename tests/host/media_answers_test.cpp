// Answer heads and content types of the media host.
#include <gtest/gtest.h>

#include "host/media_response.h"
#include "host/media_types.h"

namespace quarrow::host {
namespace {

TEST(MediaAnswers, HeadsCarryTheLinesThePlayerNeedsInOrder) {
  // HeaderBlock joins the headers in insertion order, each ended by a bare newline, so this
  // comparison also fixes their order.
  EXPECT_EQ(MediaOkHead("video/mp4", 10485760).HeaderBlock(),
            "Content-Type: video/mp4\nContent-Length: 10485760\nAccept-Ranges: bytes\n"
            "Access-Control-Allow-Origin: *\nCache-Control: no-cache\n");

  // Both range ends are inclusive, so the length is 4194303 - 0 + 1 = 4194304, while the last
  // argument gives the full size after the slash.
  const MediaResponseHead partial = MediaPartialHead("video/mp4", 0, 4194303, 10485760);
  EXPECT_EQ(partial.status, 206);
  EXPECT_EQ(partial.reason, "Partial Content");
  EXPECT_EQ(partial.HeaderBlock(),
            "Content-Type: video/mp4\nContent-Length: 4194304\nContent-Range: bytes 0-4194303/10485760\n"
            "Accept-Ranges: bytes\nAccess-Control-Allow-Origin: *\nCache-Control: no-cache\n");

  const MediaResponseHead missing = MediaNotFoundHead();
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.reason, "Not Found");
  // The length is compared with the body constant itself, so changing that text without its header
  // fails here.
  EXPECT_EQ(missing.Header("Content-Length"), std::to_string(kMediaNotFoundBody.size()));
  EXPECT_EQ(kMediaNotFoundBody, "not found");

  const MediaResponseHead unsatisfiable = MediaUnsatisfiableHead(1000);
  EXPECT_EQ(unsatisfiable.status, 416);
  EXPECT_EQ(unsatisfiable.reason, "Range Not Satisfiable");
  // The star form names no range but still tells the client the real size, 1000, so it can ask
  // again within bounds.
  EXPECT_EQ(unsatisfiable.HeaderBlock(),
            "Content-Range: bytes */1000\nContent-Length: 0\nAccess-Control-Allow-Origin: *\n");

  const MediaResponseHead failed = MediaServerErrorHead();
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.reason, "Internal Server Error");
}

TEST(MediaAnswers, ContentTypeByExtension) {
  // The extension is the text after the last dot of the file name, compared without regard to
  // case: "archive.tar.ogg" counts as ogg. Unknown, missing and empty extensions share the generic
  // binary type.
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/m/x.PNG", "image/png"},
      {"/m/a.JpEg", "image/jpeg"},
      {"/m/clip.mp4", "video/mp4"},
      {"/m/clip.m4v", "video/mp4"},
      {"/m/clip.webm", "video/webm"},
      {"/m/song.m4a", "audio/aac"},
      {"/m/icon.svg", "image/svg+xml"},
      {"/m/notes.txt", "application/octet-stream"},
      {"/m/noext", "application/octet-stream"},
      {"/m.d/noext", "application/octet-stream"},  // the last dot is in a folder name
      {"/m/archive.tar.ogg", "audio/ogg"},
      {"/m/trailing.", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(MediaContentType(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace quarrow::host
