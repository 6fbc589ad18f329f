// vexra-mksite FOLDER MANAGER_PASSWORD [--pg CONNINFO [--pg-password PW]]
// Lays out an empty installation in FOLDER (use it as RUDDISK).
#include <cstdio>
#include <cstring>
#include <string>

#include "site.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER MANAGER_PASSWORD [--pg CONNINFO [--pg-password PW]] [--ini FILE]\n",
                 argv[0]);
    return 2;
  }
  vexra::tools::SiteOptions o;
  o.root = argv[1];
  o.manager_password = argv[2];
  for (int i = 3; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--pg")) o.pg_conninfo = argv[i + 1];
    else if (!std::strcmp(argv[i], "--pg-password")) o.pg_password = argv[i + 1];
    else if (!std::strcmp(argv[i], "--ini")) {
      FILE* f = std::fopen(argv[i + 1], "rb");
      if (!f) {
        std::fprintf(stderr, "cannot read %s\n", argv[i + 1]);
        return 1;
      }
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) o.extra_ini.append(buf, n);
      std::fclose(f);
    }
  }
  auto st = vexra::tools::create_site(o);
  if (!st.ok()) {
    std::fprintf(stderr, "vexra-mksite: %s\n", st.error().message.c_str());
    return 1;
  }
  std::printf("installation made in %s\n", o.root.c_str());
  return 0;
}
