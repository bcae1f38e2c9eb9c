/*
 * Passes messages to the prompter and returns its answer; the form with separate arguments fills a
 * Prompter::Message and calls the other.
 */
#include "app/kolvanix.h"

int Kolvanix::warning(const Prompter::Message& message) {
  return prompter_->warning(message);
}

int Kolvanix::warning(const QString& icon, const QString& title, const QString& text,
                      const QString& details, bool richText) {
  Prompter::Message message;
  message.icon = icon;
  message.title = title;
  message.text = text;
  message.details = details;
  message.richText = richText;
  return warning(message);
}
