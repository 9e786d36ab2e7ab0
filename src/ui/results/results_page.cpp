#include "ui/results/results_page.h"

#include "results/type_selection.h"
#include "ui/kit/image_string.h"
#include "ui/kit/list_ex.h"
#include "ui/kit/pagination.h"
#include "ui/results/file_list_header.h"
#include "ui/results/file_list_model.h"
#include "ui/results/file_row_text.h"
#include "ui/results/file_type_catalogue.h"
#include "ui/results/folder_view.h"
#include "ui/results/results_page_layout.h"
#include "ui/results/results_resources.h"
#include "ui/text/language_table.h"
#include "ui/text/text_format.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>

#include <algorithm>

namespace torvane::ui {

namespace {

constexpr int kNodeRole = Qt::UserRole + 2;  // 1 + the node's index; 0 for a category
constexpr std::array<int, kFileColumnCount> kColumnWidths = {24, 180, 80, 120, 120, 190, 100};

std::string MessageText(const std::string& key) {
    TextSection& messages = LanguageTable::Instance().GetSection("Messages");
    return LanguageTable::LookUp(messages, key);
}

QString PageText(const char* key, const char* fallback) {
    TextSection& section = LanguageTable::Instance().GetSection("ResultsPage");
    const std::string& text = LanguageTable::LookUp(section, key);
    return text.empty() ? QString::fromUtf8(fallback) : QString::fromStdString(text);
}

// Case-folded bytes of a UTF-8 text; plain ASCII is folded without a detour through QString.
void Fold(std::string_view text, std::string* out) {
    out->assign(text);
    bool ascii = true;
    for (char& c : *out) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (!ascii)
        *out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                   .toCaseFolded()
                   .toStdString();
}

QIcon NodeIcon(const TypeNode& node, qreal ratio) {
    const QPixmap pixmap =
        LoadSkinPixmap(QString::fromStdString(OptionIconFile(*node.option)), ratio);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

}  // namespace

ResultsPage::ResultsPage(QWidget* recoverFilePage, QObject* parent)
    : QObject(parent), page_(recoverFilePage), model_(std::make_unique<FileListModel>()) {
    EnsureResultsResources();
    tree_ = page_->findChild<FileTree*>(kTypeTreeName);
    list_ = page_->findChild<QTreeView*>(kFileListName);
    preview_ = page_->findChild<QTextEdit*>(kPreviewName);
    pages_ = page_->findChild<Pagination*>(kPaginationName);
    nameFilter_ = page_->findChild<QLineEdit*>(kNameFilterName);
    sizeMin_ = page_->findChild<QLineEdit*>(kSizeMinName);
    sizeMax_ = page_->findChild<QLineEdit*>(kSizeMaxName);
    views_ = page_->findChild<QTabWidget*>(kViewsName);
    folders_ = std::make_unique<FolderView>(page_->findChild<QTreeWidget*>(kFolderTreeName));

    if (preview_ != nullptr)
        preview_->setReadOnly(true);
    if (auto* splitter = page_->findChild<QSplitter*>(kSplitterName)) {
        // The list takes what the window grows by; tree and preview keep their width.
        splitter->setStretchFactor(0, 0);
        splitter->setStretchFactor(1, 1);
        splitter->setStretchFactor(2, 0);
        splitter->setSizes({230, 540, 230});
    }
    if (tree_ != nullptr) {
        for (size_t g = 0; g < kFileTypeGroups.size(); ++g) {
            auto* item = new QTreeWidgetItem(tree_);
            item->setData(
                0, FileTree::kNodeNameRole,
                QString::fromUtf8(kFileTypeGroups[g].nodeName.data(),
                                  static_cast<qsizetype>(kFileTypeGroups[g].nodeName.size())));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
            item->setHidden(true);
            categoryItems_[g] = item;
        }
        connect(tree_, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem* item) { NodeSelected(item); });
        connect(tree_, &ListEx::checkChanged, this, &ResultsPage::TreeCheckChanged);
    }
    if (list_ != nullptr) {
        header_ = new FileListHeader(list_);
        list_->setHeader(header_);
        list_->setModel(model_.get());
        // The page sorts the whole node itself; the view's own sorting would make the header
        // unclickable and sort only the page shown.
        list_->setSortingEnabled(false);
        header_->setSectionsClickable(true);
        for (int column = 0; column < kFileColumnCount; ++column)
            header_->resizeSection(column, kColumnWidths[static_cast<size_t>(column)]);
        header_->setSectionResizeMode(0, QHeaderView::Fixed);
        connect(header_, &QHeaderView::sectionClicked, this, &ResultsPage::HeaderClicked);
        connect(header_->AllBox(), &QCheckBox::clicked, this, &ResultsPage::AllBoxClicked);
        connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                &ResultsPage::CurrentRowChanged);
    }
    connect(model_.get(), &FileListModel::checkToggled, this, &ResultsPage::RowToggled);
    if (pages_ != nullptr) {
        pages_->setVisible(false);
        connect(pages_, &Pagination::pageChanged, this, &ResultsPage::ShowPage);
    }
    for (QLineEdit* edit : {nameFilter_, sizeMin_, sizeMax_}) {
        if (edit != nullptr)
            connect(edit, &QLineEdit::textChanged, this, &ResultsPage::ApplyFilters);
    }
    connect(folders_.get(), &FolderView::checkedChanged, this, &ResultsPage::Summarize);
    connect(folders_.get(), &FolderView::folderSelected, this, &ResultsPage::ShowFolderNotice);
    ReapplyTexts();
}

ResultsPage::~ResultsPage() {
    if (list_ != nullptr && list_->model() == model_.get())
        list_->setModel(nullptr);
}

QCheckBox* ResultsPage::AllBox() const {
    return header_ != nullptr ? header_->AllBox() : nullptr;
}

size_t ResultsPage::ResultCount() const {
    return results_ != nullptr ? results_->size() : 0;
}

size_t ResultsPage::CheckedCount() const {
    return checkedCount_ + folders_->CheckedFolders().size();
}

uint64_t ResultsPage::CheckedBytes() const {
    return checkedBytes_ + folders_->CheckedBytes();
}

workflow::FoundFileList ResultsPage::CheckedFiles() const {
    std::vector<uint32_t> indices;
    indices.reserve(checkedCount_);
    for (size_t i = 0; i < checked_.size(); ++i) {
        if (checked_[i] != 0)
            indices.push_back(static_cast<uint32_t>(i));
    }
    return results_ != nullptr ? results_->Subset(indices) : workflow::FoundFileList();
}

std::vector<FoundFile> ResultsPage::CheckedFolders() const {
    return folders_->CheckedFolders();
}

const TypeNode* ResultsPage::NodeOf(const QTreeWidgetItem* item) const {
    if (item == nullptr)
        return nullptr;
    const int tag = item->data(0, kNodeRole).toInt();
    return tag > 0 && static_cast<size_t>(tag) <= nodes_.size()
               ? &nodes_[static_cast<size_t>(tag - 1)]
               : nullptr;
}

const TypeNode* ResultsPage::ShownNode() const {
    return shownNode_ < nodes_.size() ? &nodes_[shownNode_] : nullptr;
}

QTreeWidgetItem* ResultsPage::NodeItem(std::string_view key) const {
    for (size_t n = 0; n < nodes_.size(); ++n) {
        if (nodes_[n].key == key)
            return nodeItems_[n];
    }
    return nullptr;
}

QTreeWidgetItem* ResultsPage::CategoryItem(int group) const {
    return group >= 0 && static_cast<size_t>(group) < categoryItems_.size()
               ? categoryItems_[static_cast<size_t>(group)]
               : nullptr;
}

void ResultsPage::Clear() {
    results_ = nullptr;
    engine_ = nullptr;
    shownNode_ = SIZE_MAX;
    order_.clear();
    shown_.clear();
    keys_ = NodeKeys();
    model_->SetSource(nullptr, nullptr, nullptr);
    if (header_ != nullptr)
        header_->SetSortPicture(-1, 0);
    updatingTree_ = true;
    for (QTreeWidgetItem* category : categoryItems_) {
        if (category == nullptr)
            continue;
        qDeleteAll(category->takeChildren());
        category->setCheckState(0, Qt::Unchecked);
        category->setHidden(true);
    }
    updatingTree_ = false;
    nodes_.clear();
    nodeItems_.clear();
    nodeChecked_.clear();
    checked_.clear();
    checked_.shrink_to_fit();
    checkedCount_ = 0;
    checkedBytes_ = 0;
    folders_->Clear();
    lastReadError_ = err::kSuccess;
    if (preview_ != nullptr)
        preview_->clear();
    if (pages_ != nullptr)
        pages_->setVisible(false);
    ShowAllBoxState();
    Summarize();
}

void ResultsPage::ShowResults(const workflow::FoundFileList* results, IFileRecoveryParse* engine) {
    Clear();
    results_ = results;
    engine_ = engine;
    if (results_ == nullptr)
        return;
    checked_.assign(results_->size(), 0);
    model_->SetSource(results_, engine_, &checked_);
    BuildTypeTree();
    folders_->Show(engine_);
}

void ResultsPage::BuildTypeTree() {
    nodes_ = GroupIntoTypeNodes(*results_, SelectedTypes());
    nodeChecked_.assign(nodes_.size(), 0);
    nodeItems_.clear();
    if (tree_ == nullptr)
        return;
    updatingTree_ = true;
    for (size_t n = 0; n < nodes_.size(); ++n) {
        QTreeWidgetItem* category = categoryItems_[static_cast<size_t>(nodes_[n].category)];
        auto* item = new QTreeWidgetItem(category);
        item->setText(0, QString::fromStdString(TypeNodeLabel(nodes_[n])));
        item->setIcon(0, NodeIcon(nodes_[n], tree_->devicePixelRatioF()));
        item->setData(0, kNodeRole, static_cast<int>(n + 1));
        item->setData(0, Qt::UserRole,
                      QString::fromUtf8(nodes_[n].option->userData.data(),
                                        static_cast<qsizetype>(nodes_[n].option->userData.size())));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        category->setHidden(false);
        category->setExpanded(true);
        nodeItems_.push_back(item);
    }
    updatingTree_ = false;
    SetCategoryTexts();
    if (!nodeItems_.empty()) {
        tree_->setCurrentItem(nodeItems_.front());
        if (list_ != nullptr && model_->rowCount() > 0)
            list_->setCurrentIndex(model_->index(0, 1));
    }
}

void ResultsPage::SetCategoryTexts() {
    std::array<int64_t, kFileTypeGroups.size()> counts{};
    for (const TypeNode& node : nodes_)
        counts[static_cast<size_t>(node.category)] += static_cast<int64_t>(node.files.size());
    for (size_t g = 0; g < categoryItems_.size(); ++g) {
        if (categoryItems_[g] == nullptr)
            continue;
        const std::string caption = MessageText(std::string(kFileTypeGroups[g].captionKey));
        categoryItems_[g]->setText(
            0, QString::fromStdString(FormatText("%s (%d)", {caption, counts[g]})));
    }
}

void ResultsPage::NodeSelected(QTreeWidgetItem* item) {
    // A category node has no list of its own.
    const int tag = item != nullptr ? item->data(0, kNodeRole).toInt() : 0;
    if (tag > 0 && static_cast<size_t>(tag) <= nodes_.size())
        ShowTypeFiles(static_cast<size_t>(tag - 1));
}

void ResultsPage::ShowTypeFiles(size_t node) {
    shownNode_ = node;
    keys_ = NodeKeys();
    order_.resize(nodes_[node].files.size());
    for (size_t i = 0; i < order_.size(); ++i)
        order_[i] = static_cast<uint32_t>(i);
    model_->SetSortedColumn(-1, 0);
    if (header_ != nullptr)
        header_->SetSortPicture(-1, 0);
    if (preview_ != nullptr)
        preview_->clear();
    ApplyFilters();
}

bool ResultsPage::FiltersActive() const {
    const bool name = nameFilter_ != nullptr && !nameFilter_->text().isEmpty();
    const bool atLeast = sizeMin_ != nullptr && ParseSizeText(sizeMin_->text().toStdString());
    const bool atMost = sizeMax_ != nullptr && ParseSizeText(sizeMax_->text().toStdString());
    return name || atLeast || atMost;
}

void ResultsPage::ApplyFilters() {
    const TypeNode* node = ShownNode();
    if (node == nullptr)
        return;
    shown_.clear();
    if (FiltersActive() && LoadKeys(false) == err::kSuccess) {
        std::string needle;
        if (nameFilter_ != nullptr)
            Fold(nameFilter_->text().toStdString(), &needle);
        SizeBounds bounds;
        if (sizeMin_ != nullptr)
            bounds.atLeast = ParseSizeText(sizeMin_->text().toStdString());
        if (sizeMax_ != nullptr)
            bounds.atMost = ParseSizeText(sizeMax_->text().toStdString());
        for (const uint32_t position : order_) {
            if (bounds.Takes(keys_.keys.sizes[position]) &&
                keys_.keys.foldedNames[position].find(needle) != std::string_view::npos)
                shown_.push_back(position);
        }
    } else {
        shown_ = order_;
    }
    const int pageCount = static_cast<int>((shown_.size() + kPageSize - 1) / kPageSize);
    if (pages_ != nullptr) {
        pages_->SetPageCount(std::max(pageCount, 1));
        pages_->SetCurrentPage(1);
        pages_->setVisible(pageCount > 1);
    }
    ShowPage(1);
    ShowAllBoxState();
}

void ResultsPage::ShowPage(int page) {
    const TypeNode* node = ShownNode();
    if (node == nullptr || page < 1)
        return;
    const size_t first = static_cast<size_t>(page - 1) * kPageSize;
    std::vector<uint32_t> indices;
    for (size_t k = first; k < shown_.size() && k < first + kPageSize; ++k)
        indices.push_back(node->files[shown_[k]]);
    NoteRead(model_->ShowRows(
        indices, tree_ != nullptr ? NodeIcon(*node, tree_->devicePixelRatioF()) : QIcon()));
    if (list_ != nullptr)
        list_->scrollToTop();
}

ErrorCode ResultsPage::LoadKeys(bool withPaths) {
    const TypeNode* node = ShownNode();
    if (node == nullptr || results_ == nullptr)
        return err::kInvalidParameter;
    if (keys_.loaded && (!withPaths || keys_.pathsLoaded))
        return err::kSuccess;
    const bool names = !keys_.loaded;
    const bool paths = withPaths && !keys_.pathsLoaded;
    FileSortKeys& keys = keys_.keys;
    const size_t count = node->files.size();
    if (names) {
        keys = FileSortKeys();
        keys.foldedNames.Reserve(count, count * 16);
        keys.foldedTypes.Reserve(count, count * 4);
        keys.sizes.reserve(count);
        keys.writeTimes.reserve(count);
        keys.creationTimes.reserve(count);
        keys.folders.reserve(count);
    }
    if (paths)
        keys.foldedPaths.Reserve(count, count * 16);
    std::vector<FoundFile> piece;
    std::string folded;
    for (size_t first = 0; first < count; first += workflow::kFoundFilePiece) {
        const size_t n = std::min(workflow::kFoundFilePiece, count - first);
        const ErrorCode code = results_->ReadAt(std::span(node->files).subspan(first, n), &piece);
        if (code != err::kSuccess || piece.size() != n) {
            keys_ = NodeKeys();
            NoteRead(code != err::kSuccess ? code : err::kReadFault);
            return code != err::kSuccess ? code : err::kReadFault;
        }
        for (const FoundFile& file : piece) {
            if (names) {
                Fold(file.Name(), &folded);
                keys.foldedNames.Add(folded);
                Fold(TypeColumnText(file), &folded);
                keys.foldedTypes.Add(folded);
                keys.sizes.push_back(file.size);
                keys.writeTimes.push_back(file.writeTime);
                keys.creationTimes.push_back(file.creationTime);
                keys.folders.push_back(file.isFolder != 0 ? 1 : 0);
            }
            if (paths) {
                Fold(FolderPathText(engine_, file), &folded);
                keys.foldedPaths.Add(folded);
            }
        }
    }
    keys_.loaded = true;
    keys_.pathsLoaded = keys_.pathsLoaded || paths;
    return err::kSuccess;
}

void ResultsPage::SortBy(int column) {
    HeaderClicked(column);
}

void ResultsPage::HeaderClicked(int section) {
    if (section <= 0 || section >= kFileColumnCount || ShownNode() == nullptr)
        return;
    const auto column = static_cast<FileColumn>(section);
    int& direction = directions_[static_cast<size_t>(section)];
    direction = NextSortDirection(column, direction);
    if (LoadKeys(column == FileColumn::kPath) != err::kSuccess)
        return;
    SortRows(order_, column, direction == 1, keys_.keys);
    model_->SetSortedColumn(section, direction);
    if (header_ != nullptr)
        header_->SetSortPicture(section, direction);
    ApplyFilters();
}

void ResultsPage::SetFilesChecked(size_t node, std::span<const uint32_t> files, bool checked) {
    std::vector<uint32_t> changing;
    for (const uint32_t index : files) {
        if ((checked_[index] != 0) != checked)
            changing.push_back(index);
    }
    std::vector<FoundFile> piece;
    for (size_t first = 0; first < changing.size(); first += workflow::kFoundFilePiece) {
        const size_t n = std::min(workflow::kFoundFilePiece, changing.size() - first);
        const std::span<const uint32_t> part = std::span(changing).subspan(first, n);
        // A record the log cannot give stays as it was.
        NoteRead(results_->ReadAt(part, &piece));
        for (size_t k = 0; k < piece.size(); ++k) {
            checked_[part[k]] = checked ? 1 : 0;
            if (checked) {
                ++checkedCount_;
                ++nodeChecked_[node];
                checkedBytes_ += piece[k].size;
            } else {
                --checkedCount_;
                --nodeChecked_[node];
                checkedBytes_ -= piece[k].size;
            }
        }
    }
}

void ResultsPage::RowToggled(int row, bool checked) {
    const TypeNode* node = ShownNode();
    if (node == nullptr)
        return;
    const uint32_t index = model_->IndexAt(row);
    SetFilesChecked(shownNode_, std::span(&index, 1), checked);
    model_->RefreshChecks();
    ShowNodeState(shownNode_);
    Summarize();
}

void ResultsPage::TreeCheckChanged(QTreeWidgetItem* item, int column) {
    if (updatingTree_ || column != 0 || item == nullptr)
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    for (size_t n = 0; n < nodes_.size(); ++n) {
        if (nodeItems_[n] == item || nodeItems_[n]->parent() == item)
            SetFilesChecked(n, nodes_[n].files, checked);
    }
    model_->RefreshChecks();
    ShowAllBoxState();
    Summarize();
}

void ResultsPage::AllBoxClicked() {
    QCheckBox* box = AllBox();
    const TypeNode* node = ShownNode();
    if (node == nullptr) {
        const QSignalBlocker blocker(box);
        box->setCheckState(Qt::Unchecked);
        return;
    }
    // A click on a half-checked box checks everything; with a filter, what the filter shows.
    const bool checked = box->checkState() != Qt::Unchecked;
    if (FiltersActive()) {
        std::vector<uint32_t> files;
        files.reserve(shown_.size());
        for (const uint32_t position : shown_)
            files.push_back(node->files[position]);
        SetFilesChecked(shownNode_, files, checked);
    } else {
        SetFilesChecked(shownNode_, node->files, checked);
    }
    model_->RefreshChecks();
    ShowNodeState(shownNode_);
    Summarize();
}

void ResultsPage::ShowNodeState(size_t node) {
    const size_t checked = nodeChecked_[node];
    const Qt::CheckState state = checked == 0                           ? Qt::Unchecked
                                 : checked == nodes_[node].files.size() ? Qt::Checked
                                                                        : Qt::PartiallyChecked;
    updatingTree_ = true;
    nodeItems_[node]->setCheckState(0, state);
    updatingTree_ = false;
    if (node == shownNode_)
        ShowAllBoxState();
}

void ResultsPage::ShowAllBoxState() {
    QCheckBox* box = AllBox();
    if (box == nullptr)
        return;
    const TypeNode* node = ShownNode();
    size_t checked = 0;
    size_t total = 0;
    if (node != nullptr && FiltersActive()) {
        total = shown_.size();
        for (const uint32_t position : shown_)
            checked += checked_[node->files[position]];
    } else if (node != nullptr) {
        total = node->files.size();
        checked = nodeChecked_[shownNode_];
    }
    const QSignalBlocker blocker(box);
    box->setCheckState(checked == 0 || total == 0 ? Qt::Unchecked
                       : checked == total         ? Qt::Checked
                                                  : Qt::PartiallyChecked);
}

void ResultsPage::CurrentRowChanged() {
    if (list_ != nullptr)
        PreviewSelected(list_->currentIndex().row());
}

void ResultsPage::PreviewSelected(int row) {
    const FoundFile* file = model_->RecordAt(row);
    if (file == nullptr || preview_ == nullptr)
        return;
    if (file->isFolder != 0) {
        ShowFolderNotice();
        return;
    }
    preview_->clear();
    emit previewRequested(*file);
}

void ResultsPage::ShowFolderNotice() {
    if (preview_ == nullptr)
        return;
    preview_->clear();
    preview_->setPlainText(QString::fromStdString(MessageText("MSG0904")));
}

void ResultsPage::NoteRead(ErrorCode code) {
    if (code != err::kSuccess)
        lastReadError_ = code;
}

void ResultsPage::Summarize() {
    emit selectionChanged(CheckedBytes(), CheckedCount());
}

void ResultsPage::ReapplyTexts() {
    model_->RefreshHeader();
    SetCategoryTexts();
    if (views_ != nullptr) {
        if (QWidget* types = views_->findChild<QWidget*>(kTypeViewName))
            views_->setTabText(views_->indexOf(types), PageText("TabTypes", "Types"));
        if (QWidget* folders = views_->findChild<QWidget*>(kFolderViewName))
            views_->setTabText(views_->indexOf(folders), PageText("TabFolders", "Folders"));
    }
    if (nameFilter_ != nullptr) {
        nameFilter_->setPlaceholderText(PageText("NameFilterHint", "Filter by name"));
        nameFilter_->setAccessibleName(nameFilter_->placeholderText());
    }
    if (auto* label = page_->findChild<QLabel*>(kSizeMinLabelName))
        label->setText(PageText("SizeAtLeastLabel", "Size at least"));
    if (auto* label = page_->findChild<QLabel*>(kSizeMaxLabelName))
        label->setText(PageText("SizeAtMostLabel", "at most"));
    if (QCheckBox* box = AllBox())
        box->setAccessibleName(PageText("AllFilesCheck", "Check all files"));
    folders_->ReapplyTexts();
}

}  // namespace torvane::ui
