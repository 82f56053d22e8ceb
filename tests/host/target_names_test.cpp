// Folder names at the edges of what Windows reads as something else: the
// device names COM1 to COM9 and LPT1 to LPT9 beside their neighbours that are
// plain names, and the device namespace "\\.\", refused for what it is.
#include "support/install_fixture.h"
#include "support/refusals.h"

namespace {

class TargetNamesTest : public test::InstallTest {};

const bool kDevice = true;

struct NamedFolder {
  std::wstring folder;
  bool refused;  // as a device's name; otherwise installed
};

TEST_F(TargetNamesTest, DeviceNamesAreRefusedToTheLastDigitAndTheirNeighboursInstall) {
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
      {L"C:\\COM10", false},
      {L"C:\\LPT10", false},
      {L"C:\\COM", false},
      {L"C:\\LPT", false},
      {L"C:\\COMX", false},
      {L"C:\\XCOM9", false},
      {L"C:\\LPT9x", false},
      {L"C:\\COM9x.log", false},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(test::Narrow(c.folder));
    host::ClearShownBoxes();
    if (c.refused) {
      EXPECT_EQ(Install(c.folder), 0u);
      EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{test::Refusal(test::Refused::kDevice, c.folder)});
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
TEST_F(TargetNamesTest, TheDeviceNamespaceIsRefusedAsAForm) {
  for (const std::wstring folder :
       {L"\\\\.\\C:\\K", L"//./C:/K", L"\\\\.\\UNC\\server\\share\\K", L"\\\\.\\K", L"\\\\?\\C:\\K", L"//?/C:/K"}) {
    SCOPED_TRACE(test::Narrow(folder));
    host::ClearShownBoxes();
    EXPECT_EQ(Install(folder), 0u);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{test::Refusal(test::Refused::kRawForm, folder)});
  }
  EXPECT_FALSE(test::Exists(L"C:\\K"));
}

}  // namespace
