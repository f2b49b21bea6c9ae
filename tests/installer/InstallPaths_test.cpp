/*
 * Checks the pieces the setup program builds on: path helpers, the user's folders, the choice of
 * install roots, the lock against a second instance, and the text of desktop entries and
 * launchers. The folder functions get their environment, mount table and write test as arguments,
 * so those cases do not depend on the machine. The lock, the root-or-home check and the launcher
 * work on real files in a temporary folder, and the launcher is run through the shell.
 */
#include <gtest/gtest.h>

#include <map>

#include "installer/DesktopEntry.h"
#include "installer/InstallPaths.h"
#include "installer/InstanceLock.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/TempDir.h"

using namespace installtest;

namespace {

TEST(InstallPaths, PathHelpers) {
  EXPECT_EQ(MakePath("/home/u", "Orvenda/Sintarix", ""), "/home/u/Orvenda/Sintarix");
  EXPECT_EQ(MakePath("/", "Orvenda", ""), "/Orvenda");
  // The third argument is appended as it stands, and a folder that already ends in '/' gets no
  // second one.
  EXPECT_EQ(MakePath("/a/", "b", ".txt"), "/a/b.txt");
  EXPECT_EQ(GetDirectoryPart("/media/d/Tools/Ling/readme.txt"), "/media/d/Tools/Ling");
  EXPECT_EQ(GetDirectoryPart("readme.txt"), "");
  // The root may come with or without its final '/'. What follows the last '/' of the path is
  // dropped as a file name, so /home/u/x leaves nothing. A root matches whole names only: /media/d
  // is no root of /media/dx, and then just the leading '/' goes.
  const struct {
    const char* path;
    const char* root;
    const char* folder;
  } cases[] = {
      {"/media/d/Tools/Ling/readme.txt", "/media/d", "Tools/Ling/"},
      {"/media/d/Tools/Ling/", "/media/d/", "Tools/Ling/"},
      {"/home/u/x", "/home/u", ""},
      {"/srv/a/b", "/", "srv/a/"},
      {"/media/dx/y/z", "/media/d", "media/dx/y/"},  // not below the root: kept whole
  };
  for (const auto& c : cases) EXPECT_EQ(GetDirectoryWithoutDrive(c.path, c.root), c.folder) << c.path;
  // The target the wizard then makes, with the final '/'.
  EXPECT_EQ(MakePath("/media/d", GetDirectoryWithoutDrive("/media/d/Tools/Ling/readme.txt", "/media/d"), ""),
            "/media/d/Tools/Ling/");
}

TEST(InstallPaths, XdgFoldersFollowTheEnvironment) {
  std::map<std::string, std::string> env = {{"HOME", "/h"}};
  const auto lookup = [&](const char* n) -> const char* {
    auto it = env.find(n);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  InstallFolders f = UserInstallFolders(lookup);
  EXPECT_EQ(f.record, "/h/.local/share/Orvenda/Installed/Sintarix IDE Light");
  EXPECT_EQ(f.applications, "/h/.local/share/applications");
  EXPECT_EQ(f.menus, "/h/.config/menus/applications-merged");
  EXPECT_EQ(f.fonts, "/h/.local/share/fonts");
  EXPECT_EQ(f.bin, "/h/.local/bin");
  EXPECT_EQ(f.desktop, "/h/Desktop");
  // An absolute XDG folder replaces the default below HOME; a relative one is ignored, as the XDG
  // rules demand, so the menus stay where they were.
  env["XDG_DATA_HOME"] = "/d";
  env["XDG_CONFIG_HOME"] = "relative/ignored";
  f = UserInstallFolders(lookup);
  EXPECT_EQ(f.fonts, "/d/fonts");
  EXPECT_EQ(f.menus, "/h/.config/menus/applications-merged");
  env.erase("HOME");
  // XDG_DATA_HOME is still set here, yet without HOME the record path is empty, which callers can
  // test for.
  EXPECT_TRUE(UserInstallFolders(lookup).record.empty());

  EXPECT_EQ(DesktopFromUserDirs("# x\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/h"), "/h/Schreibtisch");
  EXPECT_EQ(DesktopFromUserDirs("XDG_DESKTOP_DIR=\"/abs/D\"\n", "/h"), "/abs/D");
  // A desktop that is the home folder itself counts as no desktop, and the entry of another folder
  // must not be taken in its place.
  EXPECT_EQ(DesktopFromUserDirs("XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_MUSIC_DIR=\"$HOME/M\"\n", "/h"), "");
  EXPECT_EQ(DesktopFromUserDirs("XDG_DESKTOP_DIR=relative\n", "/h"), "");
}

TEST(InstallPaths, InstallRootsAreHomeAndWritableMounts) {
  const std::string mounts =
      "overlay / overlay rw,relatime 0 0\n"
      "proc /proc proc rw 0 0\n"
      "tmpfs /dev/shm tmpfs rw 0 0\n"
      "/dev/sdb1 /media/My\\040Disk ext4 rw 0 0\n"
      "/dev/sdc1 /mnt/ro ext4 ro 0 0\n"
      "/dev/sdd1 /mnt/nowrite ext4 rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "broken line\n";
  // Home comes first, the rest in table order. \040 is the octal escape for a space. /mnt/ro drops
  // out by its mount options, /mnt/nowrite by the callback, and proc and /dev/shm although both
  // are mounted rw.
  const auto roots = InstallRoots("/home/u", mounts, [](const std::string& p) { return p != "/mnt/nowrite"; });
  EXPECT_EQ(roots, (std::vector<std::string>{"/home/u", "/", "/media/My Disk", "/home"}));
}

TEST(InstallPaths, RootAndHomeAreRecognised) {
  TempDir t;
  std::filesystem::create_directories(t / "h/sub");
  const std::string home = (t / "h").string();
  EXPECT_TRUE(IsRootOrHome("/", home));
  EXPECT_TRUE(IsRootOrHome("//", home));
  EXPECT_TRUE(IsRootOrHome(home + "/", home));
  // Needs the path resolved, not compared as text; the link below needs the same.
  EXPECT_TRUE(IsRootOrHome(home + "/sub/..", home));
  EXPECT_FALSE(IsRootOrHome(home + "/sub", home));
  std::filesystem::create_directory_symlink(t / "h", t / "alias");
  EXPECT_TRUE(IsRootOrHome((t / "alias").string(), home));
}

TEST(InstanceLock, SecondInstanceIsRefused) {
  TempDir t;
  const std::string file = (t / "Sintarix IDE Light").string();
  {
    CInstanceLock first(file);
    ASSERT_TRUE(first.Held());
    // A second object in the same process is already refused, so the test needs no child. The
    // inner scope ends both objects before the file is locked again.
    CInstanceLock second(file);
    EXPECT_FALSE(second.Held());
  }
  CInstanceLock again(file);
  EXPECT_TRUE(again.Held());
}

TEST(DesktopEntry, TextAndExecQuoting) {
  EXPECT_EQ(DesktopEntryText("Sintarix", "/opt/S/sintarix", "/opt/S", "Orvenda Sintarix", "/opt/S/sintarix.svg"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Sintarix\n"
            "Comment=Orvenda Sintarix\n"
            "Exec=/opt/S/sintarix\n"
            "Path=/opt/S\n"
            "Icon=/opt/S/sintarix.svg\n"
            "Terminal=false\n"
            "Categories=Education;Science;\n"
            "X-Orvenda-Product=Sintarix IDE Light\n");
  EXPECT_EQ(DesktopExecArgument("/a b/x"), "\"/a b/x\"");
  // Two layers of escaping: the Exec quoting turns " into \" and the desktop value then doubles
  // the backslash, giving \\". A backslash thus grows to four, while % is only doubled.
  EXPECT_EQ(DesktopExecArgument("/a\"b$c`d\\e%f"), "\"/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f\"");
  EXPECT_EQ(DesktopValue(" lead\\ing\n"), "\\slead\\\\ing\\n");
  for (const std::string& p : std::vector<std::string>{"/plain/x", "/with space/x", "/q\"u'o`t$e\\s/x", "/per%cent/x", "/semi;colon/x"})
    EXPECT_EQ(ExecArguments(DesktopExecArgument(p)), std::vector<std::string>{p}) << p;
}

TEST(DesktopEntry, LauncherRunsTheProgramInTheUsersWorkingFolder) {
  TempDir t;
  // Quotes, spaces and $HOME in the name must reach the program's path unexpanded. The home below
  // has no single quote, because the test's own shell command wraps it in them.
  const std::filesystem::path folder = t / "it's a \"folder\" $HOME";
  const std::filesystem::path home = t / "home $x";
  WriteText(folder / "sintarix", kProgram);
  std::filesystem::permissions(folder / "sintarix", std::filesystem::perms::owner_all);
  WriteText(t / "launch", LauncherText(folder.string() + "/", "sintarix"));
  EXPECT_TRUE(IsOurLauncher((t / "launch").string()));
  // The working folder is made when missing: ~/Sintarix, or $SX_WORKDIR.
  const std::string launch = "sh '" + (t / "launch").string() + "' one 'two words' > '" + (t / "out").string() + "'";
  ASSERT_EQ(std::system(("env -u SX_WORKDIR HOME='" + home.string() + "' " + launch).c_str()), 0);
  EXPECT_EQ(ReadText(t / "out"), (home / "Sintarix").string() + "|one two words\n");
  ASSERT_EQ(std::system(("SX_WORKDIR='" + (t / "w").string() + "' " + launch).c_str()), 0);
  EXPECT_EQ(ReadText(t / "out"), (t / "w").string() + "|one two words\n");
}

}  // namespace
