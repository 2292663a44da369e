#pragma once
// Shell folders, shell file information and shell links.
//
// SHGetFolderPathW knows the folders the framework asks for: CSIDL_APPDATA
// (APPDATA when set, else the XDG data folder), and three machine-wide folders
// kept below one root, so that nothing ever touches real system folders:
// CSIDL_COMMON_APPDATA is <root>/ProgramData, CSIDL_WINDOWS <root>/Windows and
// CSIDL_SYSTEM <root>/Windows/System32. The root is GFW_WINDOWS_ROOT when set
// (POSIX or Z: path), else "gfw-windows" in the XDG data folder. Other CSIDLs
// fail with E_INVALIDARG. A missing folder gives E_FAIL unless
// CSIDL_FLAG_CREATE asks for it to be created.
//
// Shell links: a shortcut is a symbolic link named *.lnk that points to its
// target. IShellLinkW keeps the target path only: the other properties of a
// Windows shortcut (description, arguments, icon, ...) read as empty and their
// setters answer E_NOTIMPL, so that nothing is lost without notice.
// SHGetFileInfoW supports SHGFI_ATTRIBUTES and reports SFGAO_LINK for a
// shortcut. Included through platform/PWin32Api.h.
#include "platform/linux/decl_com.h"
#include "platform/linux/decl_files.h"
#include "platform/linux/decl_types.h"

#define CSIDL_APPDATA 0x001A
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

HRESULT WINAPI SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);

struct HICON__;
typedef HICON__* HICON;

typedef struct _SHFILEINFOW {
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  WCHAR szDisplayName[MAX_PATH];
  WCHAR szTypeName[80];
} SHFILEINFOW;

#define SHGFI_ATTRIBUTES 0x000000800u

#define SFGAO_CANCOPY 0x00000001u
#define SFGAO_CANMOVE 0x00000002u
#define SFGAO_CANLINK 0x00000004u
#define SFGAO_CANRENAME 0x00000010u
#define SFGAO_CANDELETE 0x00000020u
#define SFGAO_LINK 0x00010000u
#define SFGAO_READONLY 0x00040000u
#define SFGAO_HIDDEN 0x00080000u
#define SFGAO_STREAM 0x00400000u
#define SFGAO_FILESYSANCESTOR 0x10000000u
#define SFGAO_FOLDER 0x20000000u
#define SFGAO_FILESYSTEM 0x40000000u

// Non-zero on success; 0 for a missing item, a too small structure or flags
// other than SHGFI_ATTRIBUTES.
DWORD_PTR WINAPI SHGetFileInfoW(LPCWSTR pszPath, DWORD dwFileAttributes, SHFILEINFOW* psfi, UINT cbFileInfo,
                                UINT uFlags);

extern const CLSID CLSID_ShellLink;
extern const IID IID_IShellLinkW;

struct _ITEMIDLIST;
typedef _ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const _ITEMIDLIST* PCIDLIST_ABSOLUTE;

#define SLGP_SHORTPATH 0x1u
#define SLGP_UNCPRIORITY 0x2u
#define SLGP_RAWPATH 0x4u

#define SLR_NO_UI 0x0001u
#define SLR_ANY_MATCH 0x0002u
#define SLR_UPDATE 0x0004u
#define SLR_NOUPDATE 0x0008u
#define SLR_NOSEARCH 0x0010u
#define SLR_NOTRACK 0x0020u

// SetPath answers S_FALSE for a target that does not exist (and keeps it).
// Resolve succeeds when the target exists; otherwise it gives the Win32
// error of the missing target as an HRESULT.
struct IShellLinkW : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPath(LPWSTR pszFile, int cch, WIN32_FIND_DATAW* pfd, DWORD fFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* ppidl) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE pidl) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR pszName, int cch) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR pszName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR pszDir, int cch) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR pszDir) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR pszArgs, int cch) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR pszArgs) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHotkey(WORD* pwHotkey) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHotkey(WORD wHotkey) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetShowCmd(int* piShowCmd) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetShowCmd(int iShowCmd) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR pszIconPath, int cch, int* piIcon) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR pszIconPath, int iIcon) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR pszPathRel, DWORD dwReserved) = 0;
  virtual HRESULT STDMETHODCALLTYPE Resolve(HWND hwnd, DWORD fFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR pszFile) = 0;
};
