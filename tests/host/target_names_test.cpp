// Folder names at the edges of what Windows reads as something else: the
// device names COM1 to COM9 and LPT1 to LPT9 beside their neighbours that are
// plain names, and the device namespace "\\.\", refused for what it is.
#include "support/install_fixture.h"

namespace {

using test::InstallTest;

const wchar_t kDevice[] =
    L"\" uses a name that Windows keeps for a device (such as CON, NUL, COM1 or LPT1). Please choose another name and "
    L"try again.";
const wchar_t kForm[] =
    L"\" is written in a form that Kestrova Setup does not accept. Please enter a plain path, for example "
    L"C:\\Program Files\\Kestrova, and try again.";

struct NamedFolder {
  std::wstring folder;
  const wchar_t *refusal;  // the message's end after the folder; null: installed
};

TEST_F(InstallTest, DeviceNamesAreRefusedToTheLastDigitAndTheirNeighboursInstall) {
  const NamedFolder kCases[] = {
      {L"C:\\COM1", kDevice},
      {L"C:\\COM9", kDevice},
      {L"C:\\LPT1", kDevice},
      {L"C:\\LPT9", kDevice},
      {L"C:\\lpt9", kDevice},
      {L"C:\\Apps\\com9.log", kDevice},
      {L"C:\\LPT9\\Kestrova", kDevice},
      {L"C:\\COM9 .txt", kDevice},
      // Neighbours that are plain names.
      {L"C:\\COM10", nullptr},
      {L"C:\\LPT10", nullptr},
      {L"C:\\COM", nullptr},
      {L"C:\\LPT", nullptr},
      {L"C:\\COMX", nullptr},
      {L"C:\\XCOM9", nullptr},
      {L"C:\\LPT9x", nullptr},
      {L"C:\\COM9x.log", nullptr},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(test::Narrow(c.folder));
    host::ClearShownBoxes();
    if (c.refusal != nullptr) {
      EXPECT_EQ(Install(c.folder), 0u);
      EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"The installation folder \"" + c.folder + c.refusal});
      EXPECT_FALSE(test::Exists(c.folder));
    } else {
      EXPECT_EQ(Install(c.folder, 0, 0, 1), 1u);
      EXPECT_TRUE(host::ShownBoxes().empty());
      EXPECT_TRUE(HoldsPayload(c.folder));
    }
  }
}

// "\\.\C:\K" reaches the device namespace past every check Windows makes of
// a path; it is refused as a form, before its names are looked at (which
// would blame the colon of "C:").
TEST_F(InstallTest, TheDeviceNamespaceIsRefusedAsAForm) {
  for (const std::wstring folder :
       {L"\\\\.\\C:\\K", L"//./C:/K", L"\\\\.\\UNC\\server\\share\\K", L"\\\\.\\K", L"\\\\?\\C:\\K", L"//?/C:/K"}) {
    SCOPED_TRACE(test::Narrow(folder));
    host::ClearShownBoxes();
    EXPECT_EQ(Install(folder), 0u);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"The installation folder \"" + folder + kForm});
  }
  EXPECT_FALSE(test::Exists(L"C:\\K"));
}

}  // namespace
