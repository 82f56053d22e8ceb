/* Reads shortcut files with Windows' own shell link object, for end-to-end
   tests under Wine: what a link starts, as Windows sees it.

     lnk-reader [--remove] FILE.lnk   prints path=, arguments=, description=, workdir=, show= (UTF-8),
                                      then deletes the file with --remove
     lnk-reader --folder CSIDL        prints that shell folder's path
   Exit code 0 on success, 1 when the link did not load or the folder is unknown. */
#define COBJMACROS
#include <windows.h>
#include <objidl.h>
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>

static void PrintUtf8(const char *label, const WCHAR *text) {
  char buffer[4096];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
  printf("%s=", label);
  if (n > 0) fwrite(buffer, 1, (size_t)(n - 1), stdout);
  printf("\n");
}

int wmain(int argc, WCHAR **argv) {
  WCHAR text[4096];
  if (argc == 3 && lstrcmpW(argv[1], L"--folder") == 0) {
    if (FAILED(SHGetFolderPathW(NULL, (int)wcstol(argv[2], NULL, 0), NULL, SHGFP_TYPE_CURRENT, text))) return 1;
    PrintUtf8("folder", text);
    return 0;
  }
  int remove = argc == 3 && lstrcmpW(argv[1], L"--remove") == 0;
  if (argc != 2 + remove) return 2;
  const WCHAR *file = argv[1 + remove];

  IShellLinkW *link = NULL;
  IPersistFile *persist = NULL;
  int status = 1;
  CoInitialize(NULL);
  if (SUCCEEDED(CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW, (void **)&link))) {
    if (SUCCEEDED(IShellLinkW_QueryInterface(link, &IID_IPersistFile, (void **)&persist))) {
      if (SUCCEEDED(IPersistFile_Load(persist, file, STGM_READ))) {
        int show = 0;
        text[0] = 0;
        IShellLinkW_GetPath(link, text, 4096, NULL, 0);
        PrintUtf8("path", text);
        text[0] = 0;
        IShellLinkW_GetArguments(link, text, 4096);
        PrintUtf8("arguments", text);
        text[0] = 0;
        IShellLinkW_GetDescription(link, text, 4096);
        PrintUtf8("description", text);
        text[0] = 0;
        IShellLinkW_GetWorkingDirectory(link, text, 4096);
        PrintUtf8("workdir", text);
        IShellLinkW_GetShowCmd(link, &show);
        printf("show=%d\n", show);
        status = 0;
      } else {
        fprintf(stderr, "lnk-reader: %ls did not load\n", file);
      }
      IPersistFile_Release(persist);
    }
    IShellLinkW_Release(link);
  }
  CoUninitialize();
  if (status == 0 && remove && !DeleteFileW(file)) status = 1;
  return status;
}
