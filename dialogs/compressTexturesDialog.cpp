/*
 * Lists the installed mods with their images in a tree, previews the selected image, and converts
 * the images of checked mods to DDS files or deletes those files. A conversion goes from
 * compressTextures, which builds a ConversionRun, through threadingHelper to multiProcessing on a
 * thread of its own, and returns by conversionFinished to conversionEnded on the window thread.
 * Until then the window thread touches the run only to stop its pool. conversionRunning_ marks
 * that span and keeps a second conversion or a deletion from starting. Closing the dialog stops
 * the pool first and then waits for conversionEnded.
 */
#include "dialogs/compressTexturesDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTreeWidgetItem>
#include <QtConcurrent>
#include <thread>

#include "app/kolvanix.h"
#include "app/progressBar.h"
#include "platform/textureTools.h"
#include "rmods/mod.h"
#include "setup/modsManager.h"
#include "utils/files/utils_files.h"
#include "utils/qt_utils.h"
#include "utils/runtime/worker.h"
#include "utils/text/utils_text.h"
#include "waifu2x/waifu2x.h"
#include "widgets/customQProgressDialog.h"
#include "widgets/themeColors.h"

namespace {

// Ends in a line break so that populate can append a mod's name as the second line of the label.
const QString kChecking = QStringLiteral("Checking mod folders...\n");

}  // namespace

CompressTexturesDialog::CompressTexturesDialog(Kolvanix* mainWindow) : KolvanixDialog(mainWindow) {
  setupUi(this);
  // With a single thread, preview requests queue up, so one that a newer selection has overtaken
  // can be recognised as stale before its decoding starts.
  previewDecoder_.setMaxThreadCount(1);
  // The form's fixed link and warning colours, made readable in the current look.
  label_6->setText(themeColors::withToneColours(label_6->text()));
  label_4->setText(themeColors::withToneColours(label_4->text()));
  // The preview is scaled to the room it has; at their own size large textures would
  // force the dialog beyond the screen.
  imageLbl->setMinimumSize(1, 1);
  // Nor does the picture it shows widen the dialog.
  imageLbl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // Upscaling needs the scale model beside the program.
  const QString model = waifu2x::scaleModelFile();
  const bool upscaler = QFileInfo::exists(model);
  // The casts give the braced list one element type; from pointers to different widget classes the
  // loop could not deduce one.
  for (QWidget* widget :
       {static_cast<QWidget*>(upscaleCheckBox), static_cast<QWidget*>(upscaleLowerThanCombo),
        static_cast<QWidget*>(label_10)}) {
    // compressTextures asks for the enabled state too, so a check mark left in the disabled box
    // has no effect.
    widget->setEnabled(upscaler);
    if (!upscaler)
      widget->setToolTip(QStringLiteral("Needs the upscaler's model file: ") +
                         QDir::toNativeSeparators(model));
  }
  populate();
  connect(selectAllBttn, &QPushButton::clicked, this, &CompressTexturesDialog::selectAll);
  connect(selectActiveBttn, &QPushButton::clicked, this, &CompressTexturesDialog::selectActive);
  connect(compressBttn, &QPushButton::clicked, this, &CompressTexturesDialog::compressTextures);
  connect(deleteDdsBttn, &QPushButton::clicked, this,
          &CompressTexturesDialog::deleteCompressedTextures);
  connect(cancelBttn, &QPushButton::clicked, this, &QWidget::close);
  // The combo box doesn't take ownership of a delegate set on it; as its parent it still deletes
  // this one.
  auto* delegate = new QStyledItemDelegate(bc7QualityCombo);
  bc7QualityCombo->setStyleSheet(QStringLiteral("QComboBox{padding-right: 4px;}"));
  bc7QualityCombo->setItemDelegate(delegate);
  connect(filterTree, &QLineEdit::textChanged, this, &CompressTexturesDialog::filterNames);
  // The worker thread emits this signal, so Qt queues the call and conversionEnded runs on the
  // window thread, where it may touch widgets and join the worker.
  connect(this, &CompressTexturesDialog::conversionFinished, this,
          &CompressTexturesDialog::conversionEnded);
  connect(compressTexturesTree, &QTreeWidget::itemSelectionChanged, this,
          &CompressTexturesDialog::showImage);
}

// The stop has to come before the wait, or the wait would last until the remaining tasks were
// converted. The worker's body uses this object, so the thread must have ended before the members
// go.
CompressTexturesDialog::~CompressTexturesDialog() {
  if (run) run->pool.stop();
  if (conversionThread) conversionThread->wait();
}

// ---- The texture tree ----

void CompressTexturesDialog::populate() {
  // Without a game object the list is empty and the tree stays empty. The local list shares
  // ownership of the mods, so they stay alive while the progress window handles events during the
  // scan.
  const std::vector<std::shared_ptr<Mod>> mods =
      mainWindow->rimworld ? mainWindow->rimworld->installedMods() : ModsManager::ModList{};
  const int count = int(mods.size());
  CustomQProgressDialog progressWindow(kChecking, QString(), 0, count, mainWindow);
  progressWindow.setWindowTitle(QStringLiteral("Please wait"));
  progressWindow.setWindowModality(Qt::WindowModal);
  progressWindow.setValue(0);
  progressWindow.show();
  // The scan below blocks this thread, so the window gets its first paint here.
  QApplication::processEvents();

  QList<QTreeWidgetItem*> topItems;
  for (int i = 0; i < count; ++i) {
    // A cancel keeps the rows gathered so far: they still go into the tree below.
    if (progressWindow.wasCanceled()) break;
    const Mod& mod = *mods[size_t(i)];
    if (i + 1 < count) progressWindow.setLabelText(kChecking + utils::cutTextLength(mod.name));
    const QStringList images = get_images(mod.path);
    // Mods without images get no row, so each mod row made here has at least one child.
    if (!images.isEmpty()) topItems.append(modItem(mod.name, mod.path, images));
    progressWindow.setValue(i + 1);
  }
  addModItems(topItems);
  // The scan's window goes with the scan, also after no mod or a cancel.
  progressWindow.hide();
}

// The row belongs to no tree yet, so building it triggers no layout and no signals. The caller
// owns it until addModItems hands it over.
QTreeWidgetItem* CompressTexturesDialog::modItem(const QString& name, const QString& path,
                                                 const QStringList& images) {
  auto* item = new QTreeWidgetItem(QStringList{name});
  item->setData(0, Qt::UserRole, path);
  item->setCheckState(0, Qt::Unchecked);
  QList<QTreeWidgetItem*> imageItems;
  imageItems.reserve(images.size());
  // The child's text is the image path itself, not a label: the preview, the conversion and the
  // deletion read it back from column 0.
  for (const QString& image : images) imageItems.append(new QTreeWidgetItem(QStringList{image}));
  item->addChildren(imageItems);
  return item;
}

void CompressTexturesDialog::addModItems(const QList<QTreeWidgetItem*>& items) {
  compressTexturesTree->blockSignals(true);
  // The view listens to the model rather than to the widget, so blocking the widget alone would
  // still have it react to the insertion.
  compressTexturesTree->model()->blockSignals(true);
  compressTexturesTree->addTopLevelItems(items);
  compressTexturesTree->blockSignals(false);
  compressTexturesTree->model()->blockSignals(false);
  // The view missed the model's signals: it lays itself out afresh.
  compressTexturesTree->reset();
}

QStringList CompressTexturesDialog::get_images(const QString& mod_path) const {
  return utils::textureImagesOfMod(mod_path);
}

// ---- Selection, filter and preview ----

void CompressTexturesDialog::selectAll() {
  // One unchecked mod is enough to choose checking over unchecking: with A checked, B unchecked
  // and both visible, a first click checks both and a second one unchecks both.
  const QList<QTreeWidgetItem*> items = getQTreeItems({compressTexturesTree});
  bool check = false;
  for (const QTreeWidgetItem* item : items)
    if (item->checkState(0) == Qt::Unchecked) check = true;
  for (QTreeWidgetItem* item : items)
    if (!item->isHidden()) item->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
}

// Rows and active mods are matched by folder path, which modItem stored as the row's user data.
// Every other row is unchecked, so earlier check marks on inactive or hidden mods are lost.
void CompressTexturesDialog::selectActive() {
  QSet<QString> active;
  for (const QVariant& data : getQTreeItemsData({mainWindow->listOut}))
    if (const auto mod = rowRecordAs<Mod>(data)) active.insert(mod->path);
  for (QTreeWidgetItem* item : getQTreeItems({compressTexturesTree})) {
    const bool check = !item->isHidden() && active.contains(item->data(0, Qt::UserRole).toString());
    item->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
  }
}

// An empty filter is contained in every name, so clearing the field shows all the rows again.
// Hiding leaves the check marks as they are.
void CompressTexturesDialog::filterNames() {
  const QString filter = filterTree->text().toLower();
  for (QTreeWidgetItem* item : getQTreeItems({compressTexturesTree}))
    item->setHidden(!item->text(0).toLower().contains(filter));
}

void CompressTexturesDialog::showImage() {
  // Raised before the early return, so that losing the selection also outdates a pending decode.
  // If A gets 1 and B then gets 2, A's decode is skipped while still queued, or its result is
  // dropped because 1 is no longer the latest.
  const int request = ++*previewRequest_;
  imageLbl->clear();
  preview_ = QPixmap();
  const QTreeWidgetItem* item = compressTexturesTree->currentItem();
  if (!item) return;
  auto* decoding = new QFutureWatcher<utils::ImagePreview>(this);
  // Connected before setFuture, so that a decode that ends at once is not missed.
  connect(decoding, &QFutureWatcherBase::finished, this, [this, decoding, request] {
    // The watcher is still emitting its signal here, so it can't be deleted directly; the deferred
    // deletion also leaves its result readable on the next line.
    decoding->deleteLater();
    if (request == *previewRequest_) showDecoded(decoding->result());
  });
  // The task holds copies of the path and of the shared counter and uses no member of the dialog,
  // since it runs on the decoder's thread.
  decoding->setFuture(QtConcurrent::run(
      &previewDecoder_, [path = item->text(0), latest = previewRequest_, request] {
        return request == *latest ? utils::readImagePreview(path) : utils::ImagePreview();
      }));
}

void CompressTexturesDialog::showDecoded(const utils::ImagePreview& decoded) {
  preview_ = QPixmap::fromImage(decoded.image);
  // An image above the limit has no decoded picture to measure, so its size comes from the file's
  // data. For the others the pixmap is measured, and a null one gives 0 by 0.
  const QSize size = decoded.tooLarge ? decoded.size : preview_.size();
  imageW->setText(QStringLiteral("Width: %1 px").arg(size.width()));
  imageH->setText(QStringLiteral("Height: %1 px").arg(size.height()));
  if (decoded.tooLarge) imageLbl->setText(QStringLiteral("Too large to preview"));
  // After a note for a too large image, preview_ is expected to be null; showPreview then returns
  // early and the note stays in the label.
  showPreview();
}

// Scales from the kept full pixmap, never from what the label shows, so repeated resizing doesn't
// blur the picture. In a room of 400 by 300, a 1024 by 1024 texture becomes 300 by 300, while one
// of 256 by 256 keeps its size.
void CompressTexturesDialog::showPreview() {
  if (preview_.isNull()) return;
  const QSize room = imageLbl->contentsRect().size();
  if (preview_.width() <= room.width() && preview_.height() <= room.height())
    imageLbl->setPixmap(preview_);
  else
    imageLbl->setPixmap(preview_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void CompressTexturesDialog::resizeEvent(QResizeEvent* event) {
  KolvanixDialog::resizeEvent(event);
  showPreview();
}

// ---- Runs ----

QStringList CompressTexturesDialog::checkedImages() const {
  QStringList images;
  for (const QTreeWidgetItem* item : getQTreeItems({compressTexturesTree})) {
    if (item->checkState(0) != Qt::Checked) continue;
    for (int i = 0; i < item->childCount(); ++i) images.append(item->child(i)->text(0));
  }
  return images;
}

bool CompressTexturesDialog::conversionRunning() const {
  return conversionRunning_;
}

void CompressTexturesDialog::compressTextures() {
  // One run at a time: its worker thread must end before a new run takes its place.
  if (conversionRunning_) return;
  const int page = tabWidget->currentIndex();
  QStringList missing = platform::missingTextureTools();
  // The first page uses bc7enc alone, so another missing tool must not block it. The list is cut
  // down to that one file name, or to nothing when it is present.
  if (page == 0) {
    const QString bc7 = QFileInfo(platform::textureToolPath(platform::kBc7enc)).fileName();
    missing = missing.contains(bc7) ? QStringList{bc7} : QStringList{};
  }
  if (!missing.isEmpty()) {
    mainWindow->warning(QStringLiteral("critical"), QStringLiteral("Textures conversion"),
                        utils::missingToolsMessage(missing, platform::textureToolsFolder()));
    return;
  }

  const bool upscale = upscaleCheckBox->isEnabled() && upscaleCheckBox->isChecked();
  const QString threshold = upscaleLowerThanCombo->currentText();
  // Checked only when upscaling is on, so odd text in the size box doesn't stop a plain
  // conversion.
  if (upscale && !utils::upscaleThreshold(threshold)) {
    mainWindow->warning(
        QStringLiteral("critical"), QStringLiteral("Textures conversion"),
        QStringLiteral("Upscale size \"%1\" is not a whole number.").arg(threshold));
    return;
  }

  auto next = std::make_shared<ConversionRun>();
  next->program = mainWindow->childProgram();
  next->paths = utils::textureJobsOf(checkedImages(), bc7QualityCombo->currentText(), upscale,
                                     threshold, newOnlyBox->isChecked());
  next->compressor = page == 0 ? QStringLiteral("bc7enc") : QStringLiteral("texconv");
  // Without jobs there is no progress window, but the run still passes through the thread and ends
  // with its message.
  if (!next->paths.empty()) {
    progress = std::make_unique<ProgressBar>(QStringLiteral("Converting textures..."), 0,
                                             int(next->paths.size()), this);
    // Leaves the new bar as the only receiver, so that each handled path counts as one step.
    disconnect(this, &CompressTexturesDialog::updateProgress, nullptr, nullptr);
    connect(this, &CompressTexturesDialog::updateProgress, progress.get(), &ProgressBar::update);
    // Escape or closing the window stops the run at once, its worker processes with it.
    childmode::PoolStop* stop = &next->pool;
    connect(progress->progress, &QDialog::rejected, this, [stop] { stop->stop(); });
  }
  // Stored before the thread starts, because the cancel, the destructor and conversionEnded reach
  // the run through this member.
  run = next;
  threadingHelper(std::move(next));
}

void CompressTexturesDialog::threadingHelper(std::shared_ptr<ConversionRun> started) {
  if (conversionThread) conversionThread->wait();
  // Set here and cleared in conversionEnded, both on the window thread, so the flag needs no lock.
  // The worker must not touch it.
  conversionRunning_ = true;
  // The lambda holds its own reference to the run, so the worker's data doesn't depend on the
  // `run` member.
  conversionThread = worker::start(QStringLiteral("textures conversion"),
                                   [this, started] { multiProcessing(started); });
}

void CompressTexturesDialog::multiProcessing(const std::shared_ptr<ConversionRun>& state) {
  QElapsedTimer clock;
  clock.start();
  state->done.clear();
  const int processors = int(std::thread::hardware_concurrency());
  const childmode::WorkerPool pool(utils::texturePoolSize(processors), state->program);
  const std::string encoder =
      state->compressor == QLatin1String("bc7enc") ? "convertToBC7" : "convertWithTexconv";
  std::vector<childmode::Json> tasks;
  // Images that share a DDS path form one task for one worker process, so two processes never
  // write the same file at once.
  for (const auto& group : utils::groupByDdsPath(state->paths)) {
    childmode::Json jobs = childmode::Json::array();
    for (const utils::TextureJob& job : group) jobs.push_back(utils::textureJobToJson(job));
    tasks.push_back(childmode::Json{{"encoder", encoder}, {"jobs", std::move(jobs)}});
  }
  pool.imapUnordered(
      "convertTextureGroup", tasks,
      [&](size_t index, const childmode::TaskResult& result) {
        // The pool delivers nothing after its stop, which a cancel or a failure makes.
        if (!result.ok) {
          // A task that failed as a whole has no entries to tell which image was at fault, so the
          // first job of its group is named; element 0 of a job's array serves as the path.
          const auto& first = tasks[index].at("jobs").at(0);
          state->failure.emplace(QString::fromStdString(first.at(0).get<std::string>()),
                                 result.error);
        } else {
          for (const childmode::Json& entry : result.value) {
            // An entry without an "ok" field counts as failed. If the second of three jobs fails,
            // the first stays in `done`, the second becomes the failure and the third is not
            // looked at.
            if (!entry.value("ok", false)) {
              state->failure.emplace(QString::fromStdString(entry.value("path", std::string())),
                                     QString::fromStdString(entry.value("error", std::string())));
              break;
            }
            conversionPrompt(state->done,
                             QString::fromStdString(entry.value("result", std::string())));
          }
        }
        if (state->failure) state->pool.stop();
      },
      &state->pool);
  // The run's fields must be complete before the signal goes out, since conversionEnded reads
  // them.
  state->timeUsed = double(clock.nsecsElapsed()) / 1e9;
  emit conversionFinished();
}

// Runs on the worker thread with the run's list and on the window thread with the dialog's own, so
// it must touch no widget directly; the signal carries the step to the progress window.
void CompressTexturesDialog::conversionPrompt(QStringList& handled, const QString& result) {
  handled.append(result);
  emit updateProgress(utils::resultBaseName(result));
}

void CompressTexturesDialog::conversionEnded() {
  // The signal is sent from inside the worker's body, so the thread may still be finishing.
  // Joining it comes before any field of the run is read.
  if (conversionThread) conversionThread->wait();
  conversionRunning_ = false;
  // Set only while cancelRunningConversion waits. The wait can't go on before this slot has
  // returned, so the message below comes first.
  if (endWait_) endWait_->quit();
  if (!run) return;
  if (run->failure) {
    if (progress && progress->progress) progress->progress->hide();
    Prompter::Message message;
    message.icon = QStringLiteral("critical");
    message.title = QStringLiteral("Textures conversion");
    message.text = utils::conversionFailureMessage(run->failure->first, run->failure->second,
                                                   run->done.size(), qsizetype(run->paths.size()));
    mainWindow->warning(message);
    return;
  }
  // A cancelled run ends here too, with fewer results than jobs, for instance 12 of 40.
  mainWindow->warning(
      QStringLiteral("warning"), QStringLiteral("Textures conversion"),
      utils::conversionMessage(run->done.size(), qsizetype(run->paths.size()), run->timeUsed));
}

void CompressTexturesDialog::deleteCompressedTextures() {
  if (conversionRunning_) return;
  // Only a DDS file, or a link in its place, goes; a folder of that name is not ours. A file
  // that two images share counts once.
  QStringList kept;
  // Remembers the mod folder each DDS file was found under, which the deletion call needs, and
  // filters duplicates; `kept` holds the same paths in row order.
  QHash<QString, QString> modFolderOf;
  for (const QTreeWidgetItem* item : getQTreeItems({compressTexturesTree})) {
    if (item->checkState(0) != Qt::Checked) continue;
    for (int i = 0; i < item->childCount(); ++i) {
      const QString dds = utils::ddsPathOfImage(item->child(i)->text(0));
      const QFileInfo info(dds);
      // The link test comes first because exists() follows links: a link whose target is gone
      // would otherwise count as absent and stay behind.
      if ((info.isSymLink() || (info.exists() && !info.isDir())) && !modFolderOf.contains(dds)) {
        modFolderOf.insert(dds, item->data(0, Qt::UserRole).toString());
        kept.append(dds);
      }
    }
  }
  done.clear();
  if (!kept.isEmpty()) {
    progress = std::make_unique<ProgressBar>(QStringLiteral("Deleting DDS textures..."), 0,
                                             int(kept.size()), this);
    // The emit comes from this same thread, so the bar is updated directly inside the loop,
    // without waiting for the event loop.
    connect(this, &CompressTexturesDialog::updateProgress, progress.get(), &ProgressBar::update);
    for (const QString& path : kept) {
      // Looked at before each file, so a cancel leaves the remaining files in place.
      if (!progress->progress || progress->progress->wasCanceled()) break;
      // Swapped for a folder since it was listed: left alone.
      const QFileInfo info(path);
      // A folder of the mod swapped for a link meanwhile leads nowhere.
      if (info.isSymLink() || !info.isDir())
        utils::delete_file_or_dir(path, modFolderOf.value(path));
      conversionPrompt(done, path);
    }
  }
  mainWindow->warning(QStringLiteral("warning"), QStringLiteral("Textures deletion"),
                      utils::deletionMessage(kept.size()));
}

// ---- Closing ----

void CompressTexturesDialog::cancelRunningConversion() {
  if (!conversionRunning_ || !run) return;
  run->pool.stop();
  if (progress && progress->progress) progress->progress->hide();
  // The run's end, its final message included, comes before the dialog goes. The end is
  // told here by conversionEnded on this thread, never by the worker's signal, which may
  // have gone before the wait began.
  QEventLoop loop;
  // Lets conversionEnded end the wait. The loop is entered again if it returns while the run is
  // still going, and it takes no user input meanwhile.
  endWait_ = &loop;
  while (conversionRunning_) loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The loop is a local object; a pointer left behind would have a later conversionEnded call into
  // a dead one.
  endWait_ = nullptr;
}

void CompressTexturesDialog::closeEvent(QCloseEvent* event) {
  cancelRunningConversion();
  KolvanixDialog::closeEvent(event);
}

// Escape arrives here without a close event, so both ways out need the cancel. Where one leads to
// the other, the second call finds nothing running and returns at once.
void CompressTexturesDialog::reject() {
  cancelRunningConversion();
  KolvanixDialog::reject();
}
