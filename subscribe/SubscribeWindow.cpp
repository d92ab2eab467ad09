/*
 * Runs the subscription window from its first activation to the program's end. Each activation
 * unpacks the pictures and lets the slideshow go on, and each timer tick advances it and repaints
 * what changed. Closing, whether by the user, after a sign-up or after a picture failed to show,
 * goes through closeEvent() to endProgram(), which cleans up and reports the exit code. ended_
 * guards all these paths, because message boxes run their own event loop and the window can end
 * while one is open.
 */
#include "subscribe/SubscribeWindow.h"

#include "platform/x11/WindowFrame.h"
#include "subscribe/EmailField.h"
#include "subscribe/MessageBoxes.h"
#include "subscribe/PanelView.h"
#include "subscribe/SignUp.h"
#include "subscribe/SubscribeTexts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {
// CustomizeWindowHint switches off the default decorations, so only the listed ones are asked for
// and there is no maximize button.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

QFont LiberationSans(int pixelHeight, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    // Pixels rather than points, so the text does not grow with the screen's DPI inside the fixed
    // label rectangles.
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QLabel* MakeLabel(const QString& text, const QRect& place, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* MakeButton(const QString& caption, const QRect& place, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(place);
    button->setAutoDefault(true); // Enter clicks the button that has the focus
    return button;
}
} // namespace

SubscribeWindow::SubscribeWindow(std::function<void(int)> end, std::function<void()> beep)
    : QWidget(nullptr, kWindowFlags),
      end_(end ? std::move(end) : [](int code) { QCoreApplication::exit(code); }),
      beep_(beep ? std::move(beep) : [] { QApplication::beep(); }),
      timer_(PanelSlideshow::TickInterval, [this] { onTick(); }),
      slideshow_(
          timer_, rng_, [this](int n) { return pictures_.FileName(n); },
          [this] { endAfterPictureFailure(); }),
      activations_(this, [this] { onActivated(); })
{
    setWindowTitle(SubscribeTexts::Caption());
    setFont(LiberationSans(11, false));
    setFixedSize(ClientWidth, ClientHeight);
    // Has to come before timer_.start(), since onTick() uses panelView_.
    buildControls();
    // The ticks run from the start; they find nothing to do until the first activation.
    timer_.start();
}

SubscribeWindow::~SubscribeWindow()
{
    slideshow_.Halt();
    // Once ended_ is set the pictures are already gone, deleted by endProgram() or by the failed
    // Unpack().
    if (!ended_)
        pictures_.Delete();
}

void SubscribeWindow::buildControls()
{
    // The side panel: the slideshow's visible image, pixel for pixel.
    auto* sidePanel = new QFrame(this);
    sidePanel->setGeometry(0, 0, PanelSlideshow::PictureWidth, PanelSlideshow::PictureHeight);
    panelView_ = new PanelView(slideshow_.screen(), sidePanel);
    panelView_->setGeometry(sidePanel->rect());

    // The white panel with the texts and the field; it overlaps the side panel's last column.
    auto* textPanel = new QFrame(this);
    textPanel->setGeometry(160, 0, 337, 313);
    QPalette white = textPanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    textPanel->setPalette(white);
    textPanel->setAutoFillBackground(true);

    QLabel* headline = MakeLabel(SubscribeTexts::Headline(), {16, 16, 305, 81}, textPanel);
    headline->setFont(LiberationSans(16, true));
    MakeLabel(SubscribeTexts::Invitation(), {16, 104, 305, 57}, textPanel);
    MakeLabel(SubscribeTexts::BrowserNote(), {16, 168, 305, 105}, textPanel);
    email_ = new EmailField(SubscribeTexts::Hint(), textPanel);
    email_->setGeometry(16, 280, 305, 21);

    auto* separator = new QFrame(this);
    separator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // Runs from -5 to past the window's width of 493, so both ends of the line are clipped.
    separator->setGeometry(-5, 314, 506, 3);

    subscribe_ = MakeButton(SubscribeTexts::SubscribeButton(), {320, 320, 75, 25}, this);
    subscribe_->setDefault(true);
    noThanks_ = MakeButton(SubscribeTexts::NoThanksButton(), {408, 320, 75, 25}, this);
    connect(subscribe_, &QPushButton::clicked, this, [this] { subscribeClicked(); });
    connect(noThanks_, &QPushButton::clicked, this, [this] { noThanksClicked(); });

    setTabOrder(subscribe_, noThanks_);
    setTabOrder(noThanks_, email_);
}

void SubscribeWindow::showEvent(QShowEvent* e)
{
    // A spontaneous show comes from the window system, as on restoring a minimized window, and
    // leaves it where the user moved it.
    if (!e->spontaneous())
        CentreWithFrame(this); // about to be mapped: centred with the frame it will get
    QWidget::showEvent(e);
}

// Also runs when a message box closes and the window becomes active again. The files are written
// before Activate(), so the next tick finds them.
void SubscribeWindow::onActivated()
{
    if (ended_)
        return;
    try {
        pictures_.Unpack();
    } catch (const std::exception&) {
        // Unpack has deleted what it wrote. The program ends at once, without a message and
        // without going through the close handler.
        ended_ = true;
        slideshow_.Halt();
        hide();
        end_(1);
        return;
    }
    // Not a mouse reason, so EmailField selects its whole text when the focus arrives.
    email_->setFocus(Qt::ActiveWindowFocusReason);
    slideshow_.Activate();
}

void SubscribeWindow::onTick()
{
    slideshow_.Tick();
    panelView_->showChanges();
}

void SubscribeWindow::endAfterPictureFailure()
{
    // Set before close(), because endProgram() passes the code on during that call.
    exitCode_ = 1;
    close();
}

void SubscribeWindow::closeEvent(QCloseEvent* e)
{
    endProgram();
    e->accept();
}

// Runs its work once, however often the window is closed. ended_ is set first, so a call made from
// inside end_ returns at once, and the slideshow halts before its files are deleted.
void SubscribeWindow::endProgram()
{
    if (ended_)
        return;
    ended_ = true;
    slideshow_.Halt();
    pictures_.Delete();
    end_(exitCode_);
}

// Receives keys the focused child left unhandled, such as Enter in the address field. A focused
// button takes Enter itself, so "No Thanks" is not overruled.
void SubscribeWindow::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        subscribeClicked();
        return;
    case Qt::Key_Escape:
        noThanksClicked();
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

void SubscribeWindow::subscribeClicked()
{
    if (ended_)
        return;
    if (email_->holdsHint()) {
        beep_();
        ShowWarningBox(this, SubscribeTexts::HintStillThere());
        // Ticks go on under the box, so a picture failure may have closed the window meanwhile;
        // the same check follows the other boxes.
        if (ended_)
            return;
        email_->setFocus(Qt::OtherFocusReason);
        // With the hint gone, another press on the empty field leads to the second warning.
        email_->clear();
        return;
    }
    if (!IsFullEmailAddress(email_->text())) {
        beep_();
        ShowWarningBox(this, SubscribeTexts::NotAFullAddress());
        if (!ended_)
            email_->setFocus(Qt::OtherFocusReason);
        return;
    }
    ShowInformationBox(this, SubscribeTexts::BeforeSignUp());
    if (ended_)
        return;
    // Whether a browser opened is not looked at: the program ends either way.
    QDesktopServices::openUrl(SignUpUrl(email_->text(), SubscribeTexts::SignUpHost()));
    // exitCode_ is still 0 here, so the program ends as a success.
    close();
}

void SubscribeWindow::noThanksClicked()
{
    if (ended_)
        return;
    beep_();
    // Escape counts as "No" and leaves the window open.
    if (AskConfirmation(this, SubscribeTexts::ConfirmExit()) && !ended_)
        close();
}
