// A label printer on 127.0.0.1 for the tests: listens on a port the system picks and records
// every byte its program reads, connection by connection, closing a connection when it has read
// it to its end. It can also misbehave as real
// printers do: close a connection after so many bytes, take no data until told to, read
// slowly, or never accept a connection at all. The misbehaving ones keep a small receive
// buffer, so what the system holds for them unread stays small.
// Told to speak a language, it also acts as a printer that prints: it answers status questions
// and keeps a queue of the labels it read, printed at once unless trouble stops it.
#pragma once

#include <QByteArray>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class FakePrinter {
public:
    enum class Behaviour {
        Record,
        // Reads closeAfterBytes, then closes with whatever else arrived unread (a reset).
        CloseAfter,
        // Reads nothing until allow() or drain(): a paused printer.
        TakeNothing,
        // Reads a few kB a millisecond.
        Slow,
        // Its queue of connections is full: connection attempts go unanswered.
        NeverAccept,
        // Closes its first connection at once, in order (as a printer drops an idle one), and
        // records the others.
        CloseFirst,
    };
    enum class Speaks { Nothing, Zpl, Tspl };
    // What keeps it from printing; any of them set, nothing prints.
    struct Trouble {
        bool paperOut = false;
        bool headOpen = false;
        bool ribbonOut = false;
        bool paused = false;
        bool bufferFull = false;
    };

    explicit FakePrinter(Behaviour b = Behaviour::Record, qsizetype closeAfterBytes = 0);
    ~FakePrinter();
    FakePrinter(const FakePrinter&) = delete;
    FakePrinter& operator=(const FakePrinter&) = delete;

    quint16 port() const { return port_; }
    QString address() const;
    // Everything read so far, all connections in the order they were accepted.
    QByteArray received() const;
    int connections() const;
    // Connections accepted and not yet read to their end.
    int openConnections() const;
    // Waits until `bytes` have been read (or `ms` passed); what has been read then.
    QByteArray waitFor(qsizetype bytes, int ms = 10000) const;
    // From now on counts the labels read whole by the text that ends each ("^XZ" for ZPL): a
    // benchmark's other build may compress a label into other bytes.
    void countLabelsEndingWith(const QByteArray& end);
    // Waits until `labels` have been read whole (or `ms` passed); how many have then.
    int waitForLabels(int labels, int ms = 10000) const;
    // Answers status questions (ZPL "~HS", TSPL "<ESC>!?") and takes ZPL's "~JA" (cancel all)
    // where they come at the start of a connection or between labels; each label read whole
    // (ending "^XZ", or TSPL's "PRINT ...") joins its queue. Questions are not in received().
    void speak(Speaks language);
    // From now on (cleared: printing goes on where it stopped).
    void setTrouble(Trouble t);
    // The label-th label from now meets `t` (paper out, head opened...): it stays under the
    // head (one label remaining), those after it wait in the queue.
    void troubleAt(int label, Trouble t);
    // Status questions are answered with `bytes` instead (empty: the true answer again).
    void answerWith(const QByteArray& bytes);
    // Answers `questions` more status questions, then none.
    void answerOnly(int questions);
    // Labels printed; labels read and not printed (waiting or under the head).
    int printed() const;
    int notPrinted() const;
    // Status questions answered.
    int answered() const;
    // TakeNothing: lets the program read up to `bytes` in all.
    void allow(qsizetype bytes);
    // Reads everything the sender's side left in the connections until each one ends (the
    // sender closed or reset it), and answers all that was read (or what was by `ms`).
    QByteArray drain(int ms = 10000);

private:
    void serve();
    int waitingToBeAccepted() const;
    void readFrom(int fd, int index); // index: the connection's place in the accept order
    // Speaking: takes what `pending` begins with (questions, cancels, whole labels) and
    // answers on `fd`. Under the lock.
    void understand(int fd, QByteArray& pending, bool end);
    void print(); // prints what trouble lets it, at once
    QByteArray statusAnswer() const;

    Behaviour behaviour;
    qsizetype closeAfter;
    qsizetype allowance = 0; // TakeNothing: bytes the program may read in all
    bool stopping = false;
    int listener = -1;
    int filler = -1; // NeverAccept: the connection that fills the queue
    quint16 port_ = 0;
    mutable std::mutex m;
    mutable std::condition_variable changed;
    QByteArray data;
    QByteArray labelEnd;
    int labels = 0;
    Speaks speaks = Speaks::Nothing;
    Trouble trouble;
    int answersLeft = -1;   // -1: every question is answered
    int troubleAtLabel = 0; // counted in labels begun, 0: never
    Trouble laterTrouble;
    QByteArray falseAnswer;
    int begun = 0;     // labels taken from the queue to print
    int queued = 0;    // labels waiting, not begun
    int underHead = 0; // 1: a label begun and not printed
    int printed_ = 0;
    int answered_ = 0;
    int accepted = 0;
    int ended = 0; // connections read to their end
    std::vector<int> held;
    std::vector<std::thread> readers;
    std::thread acceptor;
};
