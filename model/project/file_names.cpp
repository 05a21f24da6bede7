// File-name mapping of replace_io: project folder, output folder and batch-run prefixes.

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "c_format.h"
#include "replace_io.h"

namespace {

// As daRemoveQuote: one leading, then one trailing double quote.
void remove_quote(std::string& text) {
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  if (!text.empty() && text.back() == '"') text.pop_back();
}

bool writing_mode(const char* mode) { return mode[0] == 'w' || mode[0] == 'a'; }

// Stores text, with a "/" appended when it does not end in one, in a folder field; a text that
// would not fit leaves the field as it was.
void store_folder(char* field, size_t size, const char* text) {
  std::string folder = text;
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  if (folder.size() >= size) return;
  std::memcpy(field, folder.c_str(), folder.size() + 1);
}

}  // namespace

void replace_io::SetProjectFolder(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') return;
  store_folder(prj_folder, sizeof prj_folder, folder);
}

void replace_io::SetOutputFolder(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') {
    out_folder[0] = '\0';
  } else {
    store_folder(out_folder, sizeof out_folder, folder);
  }
  out_folder_set = 1;
}

void replace_io::getGopenName(std::string& name, const char* mode, std::string& out, bool prefix) {
  out.clear();
  remove_quote(name);
  if (name.empty()) return;
  if (batch_on && writing_mode(mode)) {
    const std::string candidate = prefix ? c_format("%04d_%s", batch_run, name) : name;
    const std::string folder = out_folder_set ? out_folder : "";
    if (!GetNewName(prj_folder, folder, candidate, mode, true, out)) {
      c_printf("Error getting new filename from %s\n", candidate);
    }
    return;
  }
  if (!GetNewName(prj_folder, out_folder, name, mode, writing_mode(mode) && prefix, out)) {
    c_printf("Error getting new filename from %s\n", name);
  }
}

bool replace_io::GetNewName(const std::string& project_folder, const std::string& output_folder,
                            const std::string& name, const char* mode, bool output,
                            std::string& out) {
  std::string below;
  FixOutputFolderIfNecessary(output_folder, project_folder, below);
  const std::string placed = project_folder + below + name;
  const std::string candidates[3] = {output ? placed : name, output ? name : placed,
                                     project_folder + name};
  const int tries = output ? 3 : 2;
  for (int i = 0; i < tries; ++i) {
    // A candidate too long for a file handle's name counts as not opening.
    if (candidates[i].size() < kMaxNameLength && FileCheck(candidates[i], mode)) {
      out = candidates[i];
      return true;
    }
  }
  out = output ? project_folder + name : placed;
  return false;
}

void replace_io::FixOutputFolderIfNecessary(const std::string& output_folder,
                                            const std::string& project_folder,
                                            std::string& result) {
  result = output_folder;
  // Only an output folder that begins with the project folder is rewritten below it; one that
  // merely contains the project folder's text elsewhere is used unchanged.
  if (project_folder.empty() || output_folder.compare(0, project_folder.size(), project_folder)) {
    return;
  }
  result = output_folder.substr(project_folder.size());
  const std::string folder = project_folder + result;
  if (!DirectoryExists(folder) && mkdir(folder.c_str(), 0777) != 0) result.clear();
  SetOutputFolder(result.c_str());
}

bool replace_io::DirectoryExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool replace_io::FileCheck(const std::string& path, const char* mode) {
  FILE* stream = std::fopen(path.c_str(), mode);
  if (stream == nullptr) return false;
  std::fclose(stream);
  return true;
}

void replace_io::copyPath(const std::string& path, std::string& result) {
  const size_t slash = path.rfind('/');
  result = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool replace_io::isPathAbsolute(const std::string& path) {
  return (!path.empty() && path[0] == '/') || (path.size() > 1 && path[1] == ':');
}

void replace_io::appendPath(std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  folder += name;
}
