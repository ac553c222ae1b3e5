// vendle-mail-post: the sysop's tool that fills a mail box of the door.

#include <cstdio>
#include <string>

#include <holtrane/linux/file_system_posix.h>
#include <holtrane/linux/standard_error.h>

#include "mailbox/post.h"

int main(int argc, char** argv) {
  using namespace holtrane;
  PostRequest request;
  if (const auto error = ParsePostArguments(argc, argv, request)) {
    PrintOptionError("vendle-mail-post: " + *error, "vendle-mail-post --help");
    return 2;
  }
  if (request.help) {
    std::fputs(PostUsageText().c_str(), stdout);
    return 0;
  }
  if (request.version) {
    std::puts("vendle-mail-post " VENDLE_VERSION);
    return 0;
  }
  const auto host = MakePosixFileSystem(PathRules::kHost);
  const auto door = MakePosixFileSystem();
  const PostFiles files{*host, *door};
  try {
    const std::string report =
        request.list ? ListMailBoxes(request, files) : PostMailBox(request, files) + "\n";
    std::fputs(report.c_str(), stdout);
  } catch (const PostRefused& refused) {
    PrintErrorLine(std::string("vendle-mail-post: ") + refused.what());
    return 1;
  }
  return 0;
}
