// The installer's main sequence: the Windows directory, the package files, the copy of the
// template, the key wait and the hand-over to Registry Editor, with one status for every outcome.
#include "vestrane.h"

#include <cstring>   // std::strcmp
#include <iostream>  // std::cout

#include "project_version.h"

namespace vestrane {
namespace {

// Every outcome that ends a run early, with the one line that reports it.
struct StatusText {
  int status;
  const char* message;
};
constexpr StatusText kStatusMessages[] = {
    {STATUS_NO_WINDOWS_DIR, "Environment variable not found!"},
    {STATUS_FILE_MISSING, "Necessary files missing!"},
    {STATUS_FILE_READ_ONLY, "Necessary files missing!"},
    {STATUS_COPY_FAILED, "Error copying files!"},
    {STATUS_UNKNOWN, "Unknown error occurred!"},
};

// Ends a line as a text-mode console does, CR LF, and flushes it out.
std::ostream& EndLine(std::ostream& out) { return out << "\r\n" << std::flush; }

}  // namespace

const char* StatusMessage(int status) {
  for (const StatusText& entry : kStatusMessages) {
    if (entry.status == status) return entry.message;
  }
  return nullptr;
}

// The name is taken by value, as the installer's interface has always had it.
// cppcheck-suppress passedByValue
int CheckPackageFile(std::string name, int& status,  // NOLINT(performance-unnecessary-value-param)
                     const platform::Ops& ops) {
  unsigned long attributes = 0;
  platform::SearchHandle search = ops.FindEntry(name.c_str(), &attributes);
  if (search == nullptr) {
    status = STATUS_FILE_MISSING;
    return 0;
  }
  if (!ops.CloseSearch(search)) {
    status = STATUS_UNKNOWN;
    return 0;
  }
  if ((attributes & platform::ATTRIBUTE_READ_ONLY) != 0) {
    status = STATUS_FILE_READ_ONLY;
    return 0;
  }
  return 1;
}

int WaitForKey(const platform::Ops& ops) {
  int code = ops.ReadKeyCode();
  if (code == 0 || code == 0xE0) {
    int second = ops.ReadKeyCode();
    return second < 0 ? -1 : second << 8;
  }
  return code;
}

int vestrane_main(const platform::Ops& ops, std::ostream& out) {
  int status = STATUS_OK;
  std::string osFamily;
  std::string shellNewDir;
  std::string targetFile;
  std::string windowsDir;

  if (ops.GetEnvironment("SystemRoot", &windowsDir)) {
    osFamily = "NT";
  } else if (ops.GetEnvironment("windir", &windowsDir)) {
    osFamily = "9x";
  } else {
    status = STATUS_NO_WINDOWS_DIR;
    goto report;
  }
  shellNewDir = windowsDir + "\\ShellNew";

  out << "You are currently running Windows " << osFamily << "." << EndLine;
  out << "This package will be installed to " << shellNewDir << "." << EndLine;

  if (CheckPackageFile("defaultHTML.htm", status, ops) == 0) goto report;
  if (CheckPackageFile("newHtm.reg", status, ops) == 0) goto report;

  targetFile = shellNewDir + "\\defaultHTML.htm";
  if (!ops.CopyReplacing("defaultHTML.htm", targetFile.c_str())) {
    status = STATUS_COPY_FAILED;
    goto report;
  }

  out << "If you see Registry Editor asking you whether to import newHtm.reg" << EndLine;
  out << "into the registry, please choose yes." << EndLine;
  out << EndLine;
  out << "Press any key to continue . . ." << EndLine;
  (void)WaitForKey(ops);
  (void)ops.RunCommand("regedit.exe newHtm.reg");
  return status;

report:
  out << StatusMessage(status) << EndLine;
  return status;
}

bool PrintAbout(const char* firstArgument, std::ostream& out) {
  if (std::strcmp(firstArgument, "--help") == 0) {
    out << "Usage: vestrane" << EndLine;
    out << "Installs the template for new HTML documents. Run it in the folder that holds"
        << EndLine;
    out << "defaultHTML.htm and newHtm.reg: it copies defaultHTML.htm into the ShellNew" << EndLine;
    out << "folder of the Windows directory (%SystemRoot%, or else %windir%), waits for a"
        << EndLine;
    out << "key and runs \"regedit.exe newHtm.reg\". Other arguments are ignored." << EndLine;
    out << EndLine;
    out << "Exit status: 0 installed; 1 no Windows directory; 2 a package file missing;" << EndLine;
    out << "3 a package file read-only; 4 copying failed; 255 unknown error." << EndLine;
    out << EndLine;
    out << "vestrane --help     shows this text" << EndLine;
    out << "vestrane --version  shows the program's name and version" << EndLine;
    out << "The manual: man vestrane; on Windows, README.txt beside vestrane.exe." << EndLine;
  } else if (std::strcmp(firstArgument, "--version") == 0) {
    out << "vestrane " << project::version << EndLine;
  } else {
    return false;
  }
  return true;
}

int vestrane_main(int argc, const char* const* argv) {
  if (argc >= 2 && PrintAbout(argv[1], std::cout)) return STATUS_OK;
  return vestrane_main(platform::SystemOps(), std::cout);
}

}  // namespace vestrane
