#include "ui/results/results_page.h"

#include "results/type_selection.h"
#include "ui/kit/image_string.h"
#include "ui/kit/list_ex.h"
#include "ui/kit/pagination.h"
#include "ui/preview/preview_pane.h"
#include "ui/results/file_list_header.h"
#include "ui/results/file_list_model.h"
#include "ui/results/file_row_text.h"
#include "ui/results/file_type_catalogue.h"
#include "ui/results/folder_view.h"
#include "ui/results/results_page_layout.h"
#include "ui/results/results_resources.h"
#include "ui/text/language_table.h"
#include "ui/text/text_format.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>

#include <algorithm>
#include <map>
#include <numeric>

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
        list_->installEventFilter(this);
        connect(list_, &QTreeView::doubleClicked, this, &ResultsPage::RowActivated);
        list_->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list_, &QTreeView::customContextMenuRequested, this, &ResultsPage::OpenRowMenu);
        // A line above the list says which folder it shows.
        if (auto* box = qobject_cast<QBoxLayout*>(list_->parentWidget()->layout())) {
            location_ = new QLabel(list_->parentWidget());
            location_->setObjectName("FolderLocation");
            location_->setTextInteractionFlags(Qt::TextSelectableByMouse);
            location_->setVisible(false);
            box->insertWidget(box->indexOf(list_), location_);
        }
    }
    connect(model_.get(), &FileListModel::checkToggled, this, &ResultsPage::RowToggled);
    if (pages_ != nullptr) {
        pages_->setVisible(false);
        connect(pages_, &Pagination::pageChanged, this, &ResultsPage::ShowPage);
        // The control renumbers its buttons only after it reported the page: mark the button
        // of the page shown once it has.
        connect(pages_, &Pagination::pageChanged, this, &ResultsPage::MarkCurrentPage,
                Qt::QueuedConnection);
    }
    for (QLineEdit* edit : {nameFilter_, sizeMin_, sizeMax_}) {
        if (edit != nullptr)
            connect(edit, &QLineEdit::textChanged, this, &ResultsPage::ApplyFilters);
    }
    connect(folders_.get(), &FolderView::checkedChanged, this, &ResultsPage::FolderChecksChanged);
    connect(folders_.get(), &FolderView::folderSelected, this, &ResultsPage::ShowFolderFiles);
    if (views_ != nullptr)
        connect(views_, &QTabWidget::currentChanged, this, &ResultsPage::ViewChanged);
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

ResultsPage::Owned ResultsPage::OwnedByFolders(
    const std::vector<FolderView::CoveredFile>& covered) const {
    Owned owned;
    for (const FolderView::CoveredFile& file : covered) {
        const std::optional<uint32_t> index = lookup_.Find(file.id);
        if (index && checks_.IsChecked(*index)) {
            owned.indices.push_back(*index);
            owned.bytes += file.size;
        }
    }
    std::sort(owned.indices.begin(), owned.indices.end());
    return owned;
}

std::pair<uint64_t, size_t> ResultsPage::Selection(bool soFar) const {
    const std::vector<FolderView::CoveredFile>& covered =
        soFar ? folders_->CoveredSoFar() : folders_->CoveredFiles();
    const Owned owned = OwnedByFolders(covered);
    const uint64_t folderBytes = soFar ? folders_->CheckedBytesSoFar() : folders_->CheckedBytes();
    return {checks_.Bytes() - owned.bytes + folderBytes,
            checks_.Count() - owned.indices.size() + covered.size()};
}

size_t ResultsPage::CheckedCount() const {
    return Selection(false).second;
}

uint64_t ResultsPage::CheckedBytes() const {
    return Selection(false).first;
}

workflow::FoundFileList ResultsPage::CheckedFiles() const {
    if (results_ == nullptr)
        return workflow::FoundFileList();
    const std::vector<uint32_t> checked = checks_.CheckedIndices();
    const std::vector<uint32_t> owned = OwnedByFolders(folders_->CoveredFiles()).indices;
    std::vector<uint32_t> files;
    files.reserve(checked.size() - owned.size());
    std::set_difference(checked.begin(), checked.end(), owned.begin(), owned.end(),
                        std::back_inserter(files));
    return results_->Subset(files);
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

const FoundFile* ResultsPage::ListedFolder() const {
    return folders_->FolderOf(listedItem_);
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
    rows_.Clear();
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
    checks_.Reset(0, 0);
    nodeOfFile_.clear();
    lookup_.Clear();
    listedItem_ = nullptr;
    listing_.clear();
    listingIndices_.clear();
    listingRows_.clear();
    if (location_ != nullptr)
        location_->setVisible(false);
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
    model_->SetSource(results_, engine_, &checks_.Flags());
    BuildTypeTree();
    folders_->Show(engine_);
}

void ResultsPage::BuildTypeTree() {
    nodes_ = GroupIntoTypeNodes(*results_, SelectedTypes());
    checks_.Reset(results_->size(), nodes_.size());
    nodeOfFile_.assign(results_->size(), kNoNode);
    for (size_t n = 0; n < nodes_.size(); ++n) {
        for (const uint32_t file : nodes_[n].files)
            nodeOfFile_[file] = static_cast<uint32_t>(n);
    }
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
    listedItem_ = nullptr;
    if (location_ != nullptr)
        location_->setVisible(false);
    rows_.Show(results_, engine_, &nodes_[node].files);
    model_->SetSortedColumn(-1, 0);
    if (header_ != nullptr)
        header_->SetSortPicture(-1, 0);
    if (preview_ != nullptr)
        preview_->clear();
    ApplyFilters();
}

void ResultsPage::EnsureLookup() {
    if (results_ != nullptr && !lookup_.Built())
        NoteRead(lookup_.Build(*results_));
}

void ResultsPage::ShowFolderFiles(QTreeWidgetItem* item) {
    const FoundFile* folder = folders_->FolderOf(item);
    if (folder == nullptr)
        return;
    EnsureLookup();
    std::vector<FoundFile> children;
    NoteRead(folders_->ListFolder(item, &children));
    std::stable_partition(children.begin(), children.end(),
                          [](const FoundFile& child) { return child.isFolder != 0; });
    shownNode_ = SIZE_MAX;
    listedItem_ = item;
    listing_ = std::move(children);
    listingIndices_.clear();
    for (const FoundFile& child : listing_) {
        const std::optional<uint32_t> index =
            child.isFolder != 0 ? std::nullopt : lookup_.Find(RecordId(child));
        listingIndices_.push_back(
            index && nodeOfFile_[*index] != kNoNode ? *index : FileListModel::kNoResult);
    }
    listingRows_.resize(listing_.size());
    std::iota(listingRows_.begin(), listingRows_.end(), 0u);
    rows_.Show(
        [this](std::span<const uint32_t> rows, std::vector<FoundFile>* out) {
            out->clear();
            for (const uint32_t row : rows)
                out->push_back(listing_[row]);
            return err::kSuccess;
        },
        engine_, &listingRows_);
    model_->SetSortedColumn(-1, 0);
    if (header_ != nullptr)
        header_->SetSortPicture(-1, 0);
    if (location_ != nullptr) {
        std::string path = FolderPathText(engine_, *folder);
        if (path == kNoPathText)
            path = "/";
        location_->setText(QString::fromStdString(path + SingleLineName(folder->Name()) + "/"));
        location_->setVisible(true);
    }
    ShowFolderNotice();
    ApplyFilters();
}

void ResultsPage::ViewChanged(int tab) {
    // Each view shows its own current item's files when the user turns to it.
    if (views_ == nullptr || tree_ == nullptr)
        return;
    QWidget* page = views_->widget(tab);
    if (page != nullptr && page->objectName() == kTypeViewName) {
        NodeSelected(tree_->currentItem());
    } else if (auto* folderTree =
                   page != nullptr ? page->findChild<QTreeWidget*>(kFolderTreeName) : nullptr) {
        ShowFolderFiles(folderTree->currentItem());
    }
}

void ResultsPage::RowActivated(const QModelIndex& index) {
    // A folder row opens that folder, so that the user walks down the tree.
    const FoundFile* record = model_->RecordAt(index.row());
    if (listedItem_ == nullptr || record == nullptr || record->isFolder == 0)
        return;
    if (QTreeWidgetItem* child = folders_->ChildItem(listedItem_, *record)) {
        listedItem_->setExpanded(true);
        child->treeWidget()->setCurrentItem(child);
    }
}

FileListModel::RowCheck ResultsPage::ListingCheck(const FoundFile& record, uint32_t index) const {
    const bool owned = listedItem_ != nullptr && listedItem_->checkState(0) == Qt::Checked;
    if (record.isFolder != 0) {
        const QTreeWidgetItem* item = folders_->ChildItem(listedItem_, record);
        return {item != nullptr ? item->checkState(0) : Qt::Unchecked, item != nullptr && !owned};
    }
    if (owned)
        return {Qt::Checked, false};
    if (index == FileListModel::kNoResult)
        return {Qt::Unchecked, false};
    return {checks_.IsChecked(index) ? Qt::Checked : Qt::Unchecked, true};
}

void ResultsPage::SetListingChecked(std::span<const uint32_t> positions, bool checked) {
    std::map<uint32_t, std::vector<uint32_t>> filesOfNode;
    std::vector<QTreeWidgetItem*> folderItems;
    for (const uint32_t position : positions) {
        const FoundFile& record = listing_[position];
        const uint32_t index = listingIndices_[position];
        if (!ListingCheck(record, index).checkable)
            continue;
        if (record.isFolder != 0) {
            folderItems.push_back(folders_->ChildItem(listedItem_, record));
        } else {
            filesOfNode[nodeOfFile_[index]].push_back(index);
        }
    }
    for (const auto& [node, files] : filesOfNode) {
        SetFilesChecked(node, files, checked);
        ShowNodeState(node);
    }
    // Each folder's check reaches the page through the folder view.
    for (QTreeWidgetItem* item : folderItems)
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    model_->RefreshChecks();
    ShowAllBoxState();
    Summarize();
}

void ResultsPage::FolderChecksChanged() {
    EnsureLookup();
    if (listedItem_ != nullptr) {
        model_->RefreshChecks();
        ShowAllBoxState();
    }
    Summarize();
}

RowFilter ResultsPage::FilterOfFields() const {
    RowFilter filter;
    if (nameFilter_ != nullptr)
        FoldText(nameFilter_->text().toStdString(), &filter.foldedName);
    if (sizeMin_ != nullptr)
        filter.sizes.atLeast = ParseSizeText(sizeMin_->text().toStdString());
    if (sizeMax_ != nullptr)
        filter.sizes.atMost = ParseSizeText(sizeMax_->text().toStdString());
    return filter;
}

void ResultsPage::ApplyFilters() {
    if (!Showing())
        return;
    NoteRead(rows_.Filter(FilterOfFields()));
    ShowFirstPage();
}

void ResultsPage::ShowFirstPage() {
    const auto pageCount = static_cast<int>(rows_.PageCount(kPageSize));
    if (pages_ != nullptr) {
        pages_->SetPageCount(std::max(pageCount, 1));
        pages_->SetCurrentPage(1);
        pages_->setVisible(pageCount > 1);
    }
    ShowPage(1);
    MarkCurrentPage();
    ShowAllBoxState();
}

void ResultsPage::MarkCurrentPage() {
    if (pages_ == nullptr)
        return;
    for (int i = 0; i < Pagination::kMaxButtons; ++i) {
        QAbstractButton* button = pages_->PageButton(i);
        if (!button->isHidden() && button->property("page").toInt() == pages_->CurrentPage())
            button->setChecked(true);
    }
}

void ResultsPage::ShowPage(int page) {
    const TypeNode* node = ShownNode();
    if (!Showing() || page < 1)
        return;
    const std::vector<uint32_t> files = rows_.PageFiles(static_cast<size_t>(page), kPageSize);
    if (node != nullptr) {
        NoteRead(model_->ShowRows(
            files, tree_ != nullptr ? NodeIcon(*node, tree_->devicePixelRatioF()) : QIcon()));
    } else {
        std::vector<FoundFile> records;
        std::vector<uint32_t> indices;
        for (const uint32_t position : files) {
            records.push_back(listing_[position]);
            indices.push_back(listingIndices_[position]);
        }
        QStyle* style = list_ != nullptr ? list_->style() : nullptr;
        model_->ShowListing(std::move(records), std::move(indices),
                            style != nullptr ? style->standardIcon(QStyle::SP_FileIcon) : QIcon(),
                            style != nullptr ? style->standardIcon(QStyle::SP_DirIcon) : QIcon(),
                            [this](const FoundFile& record, uint32_t index) {
                                return ListingCheck(record, index);
                            });
    }
    if (list_ != nullptr)
        list_->scrollToTop();
}

void ResultsPage::SortBy(int column) {
    HeaderClicked(column);
}

void ResultsPage::HeaderClicked(int section) {
    if (section <= 0 || section >= kFileColumnCount || !Showing())
        return;
    const auto column = static_cast<FileColumn>(section);
    int& direction = directions_[static_cast<size_t>(section)];
    direction = NextSortDirection(column, direction);
    if (const ErrorCode code = rows_.Sort(column, direction == 1)) {
        NoteRead(code);
        return;
    }
    model_->SetSortedColumn(section, direction);
    if (header_ != nullptr)
        header_->SetSortPicture(section, direction);
    ShowFirstPage();
}

void ResultsPage::SetFilesChecked(size_t node, std::span<const uint32_t> files, bool checked) {
    NoteRead(checks_.Set(*results_, node, files, checked));
}

void ResultsPage::RowToggled(int row, bool checked) {
    if (listedItem_ != nullptr) {
        const FoundFile* record = model_->RecordAt(row);
        const auto position =
            static_cast<uint32_t>(std::find_if(listing_.begin(), listing_.end(),
                                               [record](const FoundFile& child) {
                                                   return RecordId(child) == RecordId(*record);
                                               }) -
                                  listing_.begin());
        if (position < listing_.size())
            SetListingChecked(std::span(&position, 1), checked);
        return;
    }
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
    // A click on a half-checked box checks everything; with a filter, what the filter shows.
    const bool checked = box->checkState() != Qt::Unchecked;
    if (listedItem_ != nullptr) {
        SetListingChecked(rows_.ShownFiles(), checked);
        return;
    }
    if (node == nullptr) {
        const QSignalBlocker blocker(box);
        box->setCheckState(Qt::Unchecked);
        return;
    }
    if (FilterOfFields().Active())
        SetFilesChecked(shownNode_, rows_.ShownFiles(), checked);
    else
        SetFilesChecked(shownNode_, node->files, checked);
    model_->RefreshChecks();
    ShowNodeState(shownNode_);
    Summarize();
}

void ResultsPage::ShowNodeState(size_t node) {
    const size_t checked = checks_.NodeCount(node);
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
    if (listedItem_ != nullptr) {
        const std::vector<uint32_t> shown = rows_.ShownFiles();
        total = shown.size();
        for (const uint32_t position : shown) {
            if (ListingCheck(listing_[position], listingIndices_[position]).state == Qt::Checked)
                ++checked;
        }
    } else if (node != nullptr && FilterOfFields().Active()) {
        const std::vector<uint32_t> shown = rows_.ShownFiles();
        total = shown.size();
        checked =
            static_cast<size_t>(std::count_if(shown.begin(), shown.end(), [this](uint32_t index) {
                return checks_.IsChecked(index);
            }));
    } else if (node != nullptr) {
        total = node->files.size();
        checked = checks_.NodeCount(shownNode_);
    }
    const QSignalBlocker blocker(box);
    box->setCheckState(checked == 0 || total == 0 ? Qt::Unchecked
                       : checked == total         ? Qt::Checked
                                                  : Qt::PartiallyChecked);
}

bool ResultsPage::eventFilter(QObject* watched, QEvent* event) {
    // Space checks or unchecks the current row, whichever column holds the focus.
    // The type first: during the list's destruction only the comparison would reach it.
    if (event->type() == QEvent::KeyPress && watched == list_.data() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        const int row = list_->currentIndex().row();
        if (model_->RecordAt(row) != nullptr) {
            // As a click on the box: a row whose box cannot change (a file below a checked
            // folder) stays as it is.
            const QModelIndex box = model_->index(row, 0);
            const bool checked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model_->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ResultsPage::OpenRowMenu(const QPoint& where) {
    const FoundFile* file = model_->RecordAt(list_->indexAt(where).row());
    if (file == nullptr || file->isFolder != 0)
        return;
    auto* menu = new QMenu(list_);
    menu->setObjectName("FileRowMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* recover = menu->addAction(PageText("RecoverThisFile", "Recover this file"));
    recover->setObjectName("RecoverThisFile");
    // After the menu has gone: the recovery opens its own windows.
    connect(recover, &QAction::triggered, this, [this, record = *file] {
        QMetaObject::invokeMethod(
            this, [this, record] { emit recoverOneRequested(record); }, Qt::QueuedConnection);
    });
    menu->popup(list_->viewport()->mapToGlobal(where));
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
    ShowTextInPane(preview_, kNoticeLineSpacing, QString::fromStdString(MessageText("MSG0904")),
                   Qt::AlignHCenter);
}

void ResultsPage::NoteRead(ErrorCode code) {
    if (code != err::kSuccess)
        lastReadError_ = code;
}

void ResultsPage::Summarize() {
    // While a checked folder's walk goes on, what it has found so far; each slice of the walk
    // brings a new summary, the last one the whole.
    const auto [bytes, count] = Selection(true);
    emit selectionChanged(bytes, count);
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
