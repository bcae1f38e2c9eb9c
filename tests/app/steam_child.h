#pragma once
// What the Steam child tasks showed, read back through their test hook, and the hook's
// set-up: boxes close by themselves after a short while.

#include <QFile>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

class ChildShown {
 public:
  explicit ChildShown(const TempDir& dir, int closeAfterMs = 300)
      : path_(dir.filePath(QStringLiteral("shown.jsonl"))) {
    qputenv("KOLVANIX_TEST_CHILD_SHOWN", path_.toUtf8());
    qputenv("KOLVANIX_TEST_CLOSE_AFTER_MS", QByteArray::number(closeAfterMs));
  }
  ~ChildShown() {
    qunsetenv("KOLVANIX_TEST_CHILD_SHOWN");
    qunsetenv("KOLVANIX_TEST_CLOSE_AFTER_MS");
  }
  ChildShown(const ChildShown&) = delete;
  ChildShown& operator=(const ChildShown&) = delete;

  std::vector<nlohmann::json> records() const {
    std::vector<nlohmann::json> shown;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return shown;
    for (const QByteArray& line : file.readAll().split('\n'))
      if (!line.isEmpty()) shown.push_back(nlohmann::json::parse(line.toStdString()));
    return shown;
  }
  // One short line per record: "progress <max>", "step <value> shown|hidden", "box <title>".
  QStringList summary() const {
    QStringList lines;
    for (const nlohmann::json& r : records()) {
      const std::string what = r.at("what");
      if (what == "progress")
        lines.append(QStringLiteral("progress %1").arg(r.at("maximum").get<int>()));
      else if (what == "step")
        lines.append(QStringLiteral("step %1 %2")
                         .arg(r.at("value").get<int>())
                         .arg(r.at("visible").get<bool>() ? "shown" : "hidden"));
      else
        lines.append("box " + QString::fromStdString(r.at("title").get<std::string>()));
    }
    return lines;
  }
  // The text of the last box shown, or empty.
  QString boxText() const {
    QString text;
    for (const nlohmann::json& r : records())
      if (r.at("what") == "box") text = QString::fromStdString(r.at("text").get<std::string>());
    return text;
  }

 private:
  QString path_;
};

}  // namespace testsupport
