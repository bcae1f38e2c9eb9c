#pragma once

#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "app/childProcess.h"
#include "dialogs/kolvanixDialog.h"
#include "ui_compressTexturesDialog.h"
#include "utils/images/imagePreview.h"
#include "utils/images/utils_textures.h"

class ProgressBar;
class QEventLoop;
class QThread;
class QTreeWidgetItem;

// Converts mod textures to DDS files in worker processes, driven from a thread of its own; its
// signals reach the window thread queued.
class CompressTexturesDialog : public KolvanixDialog, public Ui_compressTexturesDialog {
  Q_OBJECT

 public:
  // Everything one conversion run needs and leaves: built on the window thread before its
  // worker starts, written by the worker, read by the window thread once the worker has
  // reported the end.
  struct ConversionRun {
    std::vector<utils::TextureJob> paths;
    QString compressor;  // "bc7enc" or "texconv"
    QString program;     // what the pool's workers run: the window's child program
    QStringList done;
    double timeUsed = 0;
    // The image whose job failed and why; the run ended there.
    std::optional<std::pair<QString, QString>> failure;
    // Stopped by a cancel, closing the dialog or the first failure.
    childmode::PoolStop pool;
  };

  // Builds the dialog and lists every installed mod with texture images; the opener runs
  // it modally.
  explicit CompressTexturesDialog(Kolvanix* mainWindow);
  // Waits for a running conversion, which closing the dialog has cancelled.
  ~CompressTexturesDialog() override;

  // Scans every installed mod under a progress window and fills the tree. Run once by the
  // constructor.
  void populate();
  QStringList get_images(const QString& mod_path) const;
  // A mod's row (unchecked, its folder as user data) with one row per image below it.
  static QTreeWidgetItem* modItem(const QString& name, const QString& path,
                                  const QStringList& images);
  // Hands the built rows to the tree in one call, its signals held meanwhile.
  void addModItems(const QList<QTreeWidgetItem*>& items);

  // Shows the selected image, scaled down to fit the preview, with its own size. The image
  // is decoded off the window thread and shown when ready, unless a newer selection came;
  // one above utils::kMaxPreviewPixels is not decoded: its size is shown with a note.
  void showImage();
  // Checks the visible mods while one mod is unchecked, else unchecks them.
  void selectAll();
  // Checks exactly the visible mods that are active in the main window.
  void selectActive();
  // Hides the mods whose name doesn't hold the filter text (any case).
  void filterNames();

  // "Convert textures": the jobs of the checked mods, the progress window and the worker.
  void compressTextures();
  void threadingHelper(std::shared_ptr<ConversionRun> run);
  // Worker body: the pool of worker processes over the run's jobs.
  void multiProcessing(const std::shared_ptr<ConversionRun>& run);
  // One result handled: kept in `done` and shown by its base name.
  void conversionPrompt(QStringList& done, const QString& result);
  // Receiver of conversionFinished: the run's final message.
  void conversionEnded();
  // "Delete DDS textures": deletes what the checked mods' DDS paths hold.
  void deleteCompressedTextures();

  // The image paths of the checked mods (hidden ones included), in row order.
  QStringList checkedImages() const;
  bool conversionRunning() const;

  std::unique_ptr<ProgressBar> progress;
  std::shared_ptr<ConversionRun> run;
  std::unique_ptr<QThread> conversionThread;
  // What the latest deletion run handled.
  QStringList done;

 signals:
  // The base name of the path just handled: one step of the progress window.
  void updateProgress(const QString& name);
  void conversionFinished();

 protected:
  // Closing cancels a running conversion and waits for its end, painting meanwhile.
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void cancelRunningConversion();
  void showPreview();
  void showDecoded(const utils::ImagePreview& decoded);

  QPixmap preview_;
  // The newest preview asked for: a decode that started before it is dropped, one still
  // queued behind it is not run.
  std::shared_ptr<std::atomic<int>> previewRequest_ = std::make_shared<std::atomic<int>>(0);
  // One decode at a time: a row after row of large pictures never holds several at once.
  QThreadPool previewDecoder_;
  bool conversionRunning_ = false;
  QEventLoop* endWait_ = nullptr;  // the cancel's wait for the run's end, while it waits
};
