/*
 * Holds the start-up error for the QML error screen and mails it: setErrorText emits changed only
 * on a real change, and sendEmail passes emailUri's link, built from the contact URI's path and
 * the error text, to the desktop's handler.
 */
#include "shell/main_err_page_state.h"

#include "shell/helper/util.h"
#include "store/constants/const.h"

MainErrPageState::MainErrPageState(QObject *parent) : QObject(parent) {}

void MainErrPageState::setErrorText(const QString &text) {
  if (m_errorText == text) return;
  m_errorText = text;
  emit changed();
}

// A mailto URI's path is the bare address, without the scheme.
QString MainErrPageState::contactAddress() const { return Const::CONTACT_EMAIL_URI().path(); }

QUrl MainErrPageState::emailUri(const QString &contactAddress, const QString &errorText) {
  const QString body = QStringLiteral("আসসালামু 'আলাইকুম\n") + errorText;
  QUrl uri;
  uri.setScheme(QStringLiteral("mailto"));
  uri.setPath(contactAddress);
  uri.setQuery(QStringLiteral("subject=velisto&body=") + QString::fromLatin1(QUrl::toPercentEncoding(body)),
               QUrl::StrictMode);
  return uri;
}

void MainErrPageState::sendEmail() { Util::launchURIInSystem(emailUri(contactAddress(), m_errorText)); }
