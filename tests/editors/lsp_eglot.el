;;; lsp_eglot.el --- eglot on tiny16-lsp, in batch  -*- lexical-binding: t -*-
;; SPDX-License-Identifier: MIT
;; A program with two warnings shows both at their places in flymake, a
;; hover names a variable, a quick fix mends the first, eglot-rename renames
;; the other name; the second mended by hand, none is left.  TINY16_LSP names the server, PROGRAM the file;
;; the run ends with status 1 on the first thing amiss.

(require 'eglot)
(require 'flymake)

(defun lsp-test-fail (format &rest args)
  (message "emacs: %s" (apply #'format format args))
  (kill-emacs 1))

(defun lsp-test-wait (what seconds ready)
  (let ((deadline (+ (float-time) seconds)))
    (while (not (funcall ready))
      (when (> (float-time) deadline)
        (lsp-test-fail "no %s within %s s" what seconds))
      (accept-process-output nil 0.02)
      ;; What waits for Emacs to be idle (flymake's start, eglot's sending
      ;; of changes) runs here, as batch mode is never idle.
      (dolist (timer (copy-sequence timer-idle-list))
        (when (memq timer timer-idle-list)
          (cancel-timer timer)
          (apply (timer--function timer) (timer--args timer)))))))

(define-derived-mode tiny16-test-mode prog-mode "tiny16")
(setq eglot-server-programs `((tiny16-test-mode ,(getenv "TINY16_LSP")))
      eglot-send-changes-idle-time 0)
(add-hook 'project-find-functions (lambda (dir) (cons 'transient dir)))

(find-file (getenv "PROGRAM"))
(tiny16-test-mode)
(apply #'eglot--connect (eglot--guess-contact))

(defun lsp-test-places ()
  "Each diagnostic as (LINE START END TYPE), in characters from its line's start."
  (sort (mapcar (lambda (d)
                  (let ((beg (flymake-diagnostic-beg d)))
                    (save-excursion
                      (goto-char beg)
                      (list (line-number-at-pos) (- beg (line-beginning-position))
                            (- (flymake-diagnostic-end d) (line-beginning-position))
                            (flymake-diagnostic-type d)))))
                (flymake-diagnostics))
        (lambda (a b) (< (car a) (car b)))))

(lsp-test-wait "two warnings" 15 (lambda () (= (length (flymake-diagnostics)) 2)))
;; Eight characters stand before the '+', the tab one of them.
(let ((want '((1 8 9 eglot-warning) (2 2 3 eglot-warning)))
      (got (lsp-test-places)))
  (unless (equal got want) (lsp-test-fail "the warnings are at %S, not %S" got want)))

;; A hover at point as eglot counts it, asked until the trace is read.
(defun lsp-test-hover ()
  (let (text)
    (lsp-test-wait "a hover" 10
                   (lambda ()
                     (let ((answer (jsonrpc-request (eglot-current-server) :textDocument/hover
                                                    (eglot--TextDocumentPositionParams))))
                       (setq text (plist-get (plist-get answer :contents) :value)))))
    text))

(goto-char (point-min))
(search-forward " a")
(backward-char)
(let ((text (lsp-test-hover)))
  (unless (string-prefix-p "a: variable 0" text)
    (lsp-test-fail "the hover on a says %S" text)))

;; The quick fix of the first warning, on its '+'.
(search-forward "+")
(backward-char)
(eglot-code-actions (point) (1+ (point)) "quickfix" t)
(unless (looking-at "= 5;")
  (lsp-test-fail "the fix made %S" (buffer-substring (line-beginning-position) (line-end-position))))
(lsp-test-wait "one warning" 15 (lambda () (= (length (flymake-diagnostics)) 1)))

;; b renamed, once the trace of the text is read.
(forward-line 1)
(unless (string-prefix-p "b: variable 1" (lsp-test-hover)) (lsp-test-fail "no hover on b"))
(eglot-rename "count")
(unless (equal (buffer-substring (line-beginning-position) (line-end-position)) "count - 2.")
  (lsp-test-fail "the rename made %S" (buffer-substring (line-beginning-position) (line-end-position))))

;; The second by hand.
(search-forward "-")
(replace-match "=")
(lsp-test-wait "end of the warnings" 15 (lambda () (null (flymake-diagnostics))))

(let ((server (eglot-current-server)))
  (eglot-shutdown server)
  (lsp-test-wait "end of the server" 10 (lambda () (not (jsonrpc-running-p server)))))
(kill-emacs 0)
