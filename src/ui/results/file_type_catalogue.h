// The file-type catalogue: every file type a search can be narrowed to, grouped in the six
// categories of the type tree, and the page of check boxes built from it.
//
// The table drives three things: the options of the file-type page, the extensions a search
// looks for (SelectedTypes(), whose check-box handles are pointers into the table) and the labels
// and icons of the type tree. An extension named by two options belongs to the later one, so
// "rm" is shown as video and "cr2" as a DNG photo.
#pragma once

#include <QObject>

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QWidget;

namespace torvane::ui {

struct FileTypeOption {
    int group = 0;              // index into kFileTypeGroups
    std::string_view name;      // objectName of the option's check box
    std::string_view text;      // "Bitmap (.bmp)"
    std::string_view userData;  // extensions, lower case, joined by "|"
    std::string_view icon;      // base name of the picture under FileIcon/
};

struct FileTypeGroup {
    std::string_view name;        // "FileTypePhoto": the group's container on the page
    std::string_view optionName;  // "OptPhotoFile": the check box of the whole group
    std::string_view nodeName;    // "NodePhoto": the category node of the type tree
    std::string_view captionKey;  // message key of the category's caption
};

inline constexpr std::array<FileTypeGroup, 6> kFileTypeGroups = {{
    {"FileTypePhoto", "OptPhotoFile", "NodePhoto", "MSG0807"},
    {"FileTypeAudio", "OptAudioFile", "NodeAudio", "MSG0808"},
    {"FileTypeVideo", "OptVideoFile", "NodeVideo", "MSG0809"},
    {"FileTypeOffice", "OptOfficeFile", "NodeOffice", "MSG0810"},
    {"FileTypeZip", "OptZipFile", "NodeZip", "MSG0811"},
    {"FileTypeOther", "OptOtherFile", "NodeOther", "MSG0812"},
}};

inline constexpr int kOtherGroup = 5;
inline constexpr std::string_view kOtherOptionName = "OptOtherFileItem";

// The 124 options in page order.
std::span<const FileTypeOption> FileTypeCatalogue();
// The option of the other files; it is always selected.
const FileTypeOption& OtherFileOption();
// The option behind a SelectedTypes() handle; null for a handle that is none of the catalogue's.
const FileTypeOption* OptionOfHandle(const void* handle);

// The option's picture as an image string: "file='FileIcon/bmp.png' dest='20,3,38,21'".
std::string OptionIconString(const FileTypeOption& option);
// "FileIcon/bmp.png".
std::string OptionIconFile(const FileTypeOption& option);
// The option's text before its extension list, trailing blanks dropped: "Bitmap" for
// "Bitmap (.bmp)", "OGG Files" for "OGG Files(.ogg)".
std::string_view OptionCaption(const FileTypeOption& option);

// The file-type page over the loaded "FileType" layout: one check box per option inside each
// group's container, a check box for each whole group, and SelectedTypes() kept equal to the
// options checked, in table order (so the later option of an extension wins).
class FileTypePage : public QObject {
    Q_OBJECT
  public:
    explicit FileTypePage(QWidget* fileTypePage, QObject* parent = nullptr);

    // Every option checked: SelectedTypes() holds every option's extensions.
    void SelectAllTypes();
    // A category of the start page changed: every option of the group takes the state. group: 0
    // photo .. 5 other.
    void SetGroupChecked(int group, bool checked);

    QCheckBox* OptionBox(const FileTypeOption& option) const;
    QCheckBox* GroupBox(int group) const;

  private:
    void OptionToggled();
    void GroupClicked(int group);
    // SelectedTypes() from the check boxes; the group boxes show all, some or none.
    void Rebuild();

    std::vector<QCheckBox*> optionBoxes_;  // parallel to FileTypeCatalogue()
    std::array<QCheckBox*, kFileTypeGroups.size()> groupBoxes_{};
    bool updating_ = false;
};

}  // namespace torvane::ui
