// The controls the results and file-type pages look up in their layouts, by name.
#pragma once

#include <array>

namespace torvane::ui {

// In "RecoverFile".
inline constexpr const char* kTypeTreeName = "TypeTree";              // FileTree
inline constexpr const char* kFileListName = "FileList";              // QTreeView
inline constexpr const char* kPreviewName = "PreviewEdit";            // QTextEdit
inline constexpr const char* kPaginationName = "FilePagination";      // Pagination
inline constexpr const char* kNameFilterName = "NameFilterEdit";      // QLineEdit
inline constexpr const char* kSizeMinName = "SizeMinEdit";            // QLineEdit
inline constexpr const char* kSizeMaxName = "SizeMaxEdit";            // QLineEdit
inline constexpr const char* kSizeMinLabelName = "SizeAtLeastLabel";  // QLabel
inline constexpr const char* kSizeMaxLabelName = "SizeAtMostLabel";   // QLabel
inline constexpr const char* kViewsName = "ResultViews";              // QTabWidget
inline constexpr const char* kTypeViewName = "TypeView";              // its page of the type tree
inline constexpr const char* kFolderViewName = "FolderView";          // its page of the folder tree
inline constexpr const char* kFolderTreeName = "FolderTree";          // QTreeWidget
inline constexpr const char* kSplitterName = "ResultsSplitter";  // QSplitter of the three panes

inline constexpr std::array<const char*, 14> kRecoverFileControls = {
    kTypeTreeName, kFileListName,   kPreviewName,      kPaginationName,   kNameFilterName,
    kSizeMinName,  kSizeMaxName,    kSizeMinLabelName, kSizeMaxLabelName, kViewsName,
    kTypeViewName, kFolderViewName, kFolderTreeName,   kSplitterName};

}  // namespace torvane::ui
